/*
 * A linear-probing hash table in two parallel arrays, whose size stays a power of two so that a
 * mask can replace the modulo.
 */
#include "container/hunk_dedupe_index.h"

namespace tessaly {

int64_t HunkDedupeIndex::findOrInsert(uint64_t hash, uint32_t hunk) {
    // Keeps the table at most half full, so the probe below always meets a match or an empty slot.
    // The first call allocates here, before the mask is taken.
    if ((_used + 1) * 2 > _keys.size())
        _grow();
    hash |= 1; // 0 marks empty slots
    const size_t mask = _keys.size() - 1;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
        if (_keys[i] == hash)
            return _hunks[i];
        if (_keys[i] == 0) {
            _keys[i] = hash;
            _hunks[i] = hunk;
            ++_used;
            return -1;
        }
    }
}

void HunkDedupeIndex::_grow() {
    std::vector<uint64_t> keys(_keys.empty() ? 1024 : _keys.size() * 2, 0);
    std::vector<uint32_t> hunks(keys.size());
    const size_t mask = keys.size() - 1;
    for (size_t j = 0; j < _keys.size(); ++j) {
        if (_keys[j] == 0)
            continue;
        // Stored keys are unique, so rehashing only has to find an empty slot.
        size_t i = size_t(_keys[j]) & mask;
        while (keys[i] != 0)
            i = (i + 1) & mask;
        keys[i] = _keys[j];
        hunks[i] = _hunks[j];
    }
    _keys.swap(keys);
    _hunks.swap(hunks);
}

} // namespace tessaly
