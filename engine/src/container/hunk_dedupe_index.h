#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaly {

// Maps a 64-bit hunk hash to the first hunk that had it. Open addressing keeps it at ~12 bytes per stored hunk,
// so even a full DVD's index stays small. A hit is only a candidate: the writer compares the bytes.
class HunkDedupeIndex {
public:
    // The hunk first seen with this hash, or -1; remembers `hunk` when the hash is new.
    int64_t findOrInsert(uint64_t hash, uint32_t hunk);

private:
    void _grow();

    std::vector<uint64_t> _keys; // 0 = empty
    std::vector<uint32_t> _hunks;
    size_t _used = 0;
};

} // namespace tessaly
