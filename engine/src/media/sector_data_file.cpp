#include "media/sector_data_file.h"

#include "media/media_source.h"
#include "util/error.h"

#include <algorithm>
#include <cstring>

namespace tessaly {

namespace {

// Sectors read from the source at a time.
constexpr uint64_t BatchSectors = 256;

} // namespace

SectorDataFile::SectorDataFile(MediaSource& source, std::string name, uint64_t start, uint64_t sectors,
                               uint32_t strideBytes, uint32_t sectorBytes)
    : TrackFile(std::move(name)), _source(source), _start(start), _sectors(sectors), _stride(strideBytes),
      _sectorBytes(sectorBytes) {}

void SectorDataFile::read(uint64_t offset, std::span<uint8_t> out) {
    if (offset > size() || out.size() > size() - offset)
        _fail("read past its end");
    uint64_t position = offset;
    size_t written = 0;
    while (written < out.size()) {
        const uint64_t sector = position / _sectorBytes;
        if (sector < _first || sector >= _first + _count) {
            // Whole batches in order: the source sees one sequential read of its data.
            _first = sector;
            _count = std::min<uint64_t>(BatchSectors, _sectors - sector);
            _buffer.resize(size_t(_count * _stride));
            _source.read(_start + sector * _stride, _buffer);
        }
        const uint64_t within = position % _sectorBytes;
        const size_t take = size_t(std::min<uint64_t>(_sectorBytes - within, out.size() - written));
        std::memcpy(out.data() + written, _buffer.data() + (sector - _first) * _stride + within, take);
        written += take;
        position += take;
    }
    if (position == size() && !_restRead) {
        _restRead = true;
        _readRest(_start + _sectors * _stride);
    }
}

void SectorDataFile::_readRest(uint64_t from) {
    const uint64_t end = _source.logicalBytes();
    std::vector<uint8_t> buffer(size_t(BatchSectors * _stride));
    for (uint64_t at = from; at < end;) {
        const size_t take = size_t(std::min<uint64_t>(buffer.size(), end - at));
        _source.read(at, std::span<uint8_t>(buffer.data(), take));
        at += take;
    }
}

} // namespace tessaly
