#pragma once

#include "media/track_file.h"

#include <cstdint>
#include <vector>

namespace tessaly {

class MediaSource;

// The leading bytes of a run of equally spaced sectors in another source's logical data, read as one file: a
// CD-kind image's 2,048-byte track as an ISO, or an ISO as the file of a CD track. Reading the file's end reads
// the rest of the source too, so a source that checks itself when read to its end (a CHD) still does.
class SectorDataFile : public TrackFile {
public:
    // `sectors` sectors of `strideBytes` from logical byte `start` of `source`, `sectorBytes` of each.
    SectorDataFile(MediaSource& source, std::string name, uint64_t start, uint64_t sectors, uint32_t strideBytes,
                   uint32_t sectorBytes);

    uint64_t size() const override { return _sectors * _sectorBytes; }
    void read(uint64_t offset, std::span<uint8_t> out) override;

private:
    void _readRest(uint64_t from);

    MediaSource& _source;
    uint64_t _start;
    uint64_t _sectors;
    uint32_t _stride;
    uint32_t _sectorBytes;
    std::vector<uint8_t> _buffer; // sectors [_first, _first + _count)
    uint64_t _first = 0;
    uint64_t _count = 0;
    bool _restRead = false;
};

} // namespace tessaly
