/*
 * Serves a CHD's logical bytes by splitting each request into hunks and taking those from the
 * shared cache. The cache calls back into the decoder made here when it lacks a hunk, and that
 * runs the reader. The cursor adds a shortcut for small forward steps: it holds on to its last
 * hunk and goes to the cache only when the index changes.
 */
#include "mount/cached_chd.h"

#include "container/chd_reader.h"
#include "mount/damaged_hunk.h"
#include "util/error.h"

#include <algorithm>
#include <cstring>

namespace tessaly {

// Keys hold the id above the hunk index: id 2, hunk 5 is 0x0000000200000005. _media is built from
// *_reader, so _reader must stay declared before it.
CachedChd::CachedChd(std::unique_ptr<ChdReader> reader, HunkCache& cache, uint32_t id)
    : _reader(std::move(reader)), _media(ChdMedia::classify(*_reader)), _cache(cache), _keyBase(uint64_t(id) << 32),
      _hunkBytes(_reader->info().hunkBytes), _logicalBytes(_reader->info().logicalBytes) {}

CachedChd::~CachedChd() = default;

HunkCache::Decode CachedChd::_decoder(uint32_t index) const {
    return [this, index](std::vector<uint8_t>& out) {
        out.resize(_hunkBytes);
        try {
            _reader->readHunk(index, out);
        } catch (const Error& error) {
            if (error.code() != ErrorCode::HunkCorrupt)
                throw;
            throw DamagedHunk(index, error.message());
        }
    };
}

HunkCache::Hunk CachedChd::hunk(uint32_t index) const {
    return _cache.get(_keyBase | index, _decoder(index));
}

void CachedChd::prefetch(uint32_t index) const {
    if (index < _reader->info().hunkCount)
        _cache.prefetch(_keyBase | index, _decoder(index));
}

void CachedChd::read(uint64_t offset, std::span<uint8_t> out) const {
    // Subtracting after the first test avoids offset + size, which could overflow.
    if (offset > _logicalBytes || _logicalBytes - offset < out.size())
        throw Error(ErrorCode::InvalidArgument, "Read past the end of the CHD data");
    size_t done = 0;
    while (done < out.size()) {
        const uint64_t at = offset + done;
        const HunkCache::Hunk data = hunk(uint32_t(at / _hunkBytes));
        const size_t within = size_t(at % _hunkBytes);
        // With 100-byte hunks, 50 bytes at 80 take 20 from hunk 0, then 30 from hunk 1.
        const size_t n = std::min(out.size() - done, size_t(_hunkBytes) - within);
        std::memcpy(out.data() + done, data->data() + within, n);
        done += n;
    }
}

const uint8_t* CachedChd::Cursor::bytes(uint64_t offset, size_t size, uint8_t* scratch) {
    const uint32_t index = uint32_t(offset / _chd._hunkBytes);
    const size_t within = size_t(offset % _chd._hunkBytes);
    if (within + size > _chd._hunkBytes) {
        _chd.read(offset, {scratch, size});
        return scratch;
    }
    if (index != _index) {
        // Set before _index: if the fetch throws, the old hunk and index still match.
        _hunk = _chd.hunk(index);
        _index = index;
    }
    return _hunk->data() + within;
}

} // namespace tessaly
