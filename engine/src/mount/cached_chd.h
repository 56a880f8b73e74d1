#pragma once

#include "media/chd_media.h"
#include "mount/hunk_cache.h"

#include <cstdint>
#include <memory>
#include <span>

namespace tessaly {

class ChdReader;

// One mounted CHD's logical data, read through the mount's hunk cache. Safe to use from any thread.
class CachedChd {
public:
    // `id` tells this CHD's hunks apart from other CHDs' in `cache`, which must outlive this object.
    CachedChd(std::unique_ptr<ChdReader> reader, HunkCache& cache, uint32_t id);
    ~CachedChd();

    const ChdReader& reader() const { return *_reader; }
    const ChdMedia& media() const { return _media; }
    uint32_t hunkBytes() const { return _hunkBytes; }
    uint64_t logicalBytes() const { return _logicalBytes; }

    // Throws DamagedHunk for a hunk that fails its check.
    HunkCache::Hunk hunk(uint32_t index) const;
    // Decodes a hunk into the cache unless it is there or on its way.
    void prefetch(uint32_t index) const;
    // Takes a hunk out of the cache (unless it is on its way).
    void drop(uint32_t index) const { _cache.drop(_keyBase | index); }
    // Logical bytes [offset, offset + out.size()), which must lie within the data.
    void read(uint64_t offset, std::span<uint8_t> out) const;

    // Reads that move forward in small steps (sector by sector), keeping the hunk they are in.
    class Cursor {
    public:
        explicit Cursor(const CachedChd& chd) : _chd(chd) {}
        // `size` logical bytes at `offset`: inside the current hunk when they fit one, else copied to `scratch`
        // (room for `size` bytes). Valid until the next call.
        const uint8_t* bytes(uint64_t offset, size_t size, uint8_t* scratch);

    private:
        const CachedChd& _chd;
        HunkCache::Hunk _hunk;
        uint32_t _index = UINT32_MAX;
    };

private:
    HunkCache::Decode _decoder(uint32_t index) const;

    std::unique_ptr<ChdReader> _reader;
    ChdMedia _media;
    HunkCache& _cache;
    uint64_t _keyBase;
    uint32_t _hunkBytes;
    uint64_t _logicalBytes;
};

} // namespace tessaly
