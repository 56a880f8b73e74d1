#pragma once

#include "container/chd_header.h"
#include "container/map_entry.h"

#include <cstdint>
#include <vector>

namespace tessaly::fixture {

// Damage made to a v5 compressed CHD held in memory, for tests of what reading it reports.
class DamagedChd {
public:
    // The map of the CHD, with where it lies.
    struct StoredMap {
        ChdHeader header;
        std::vector<MapEntry> entries;
        size_t bytes = 0; // header and bits
    };

    static StoredMap mapOf(const std::vector<uint8_t>& file);
    // Changes a byte in the middle of each hunk's stored bytes (each must be stored on its own).
    static void damageHunks(std::vector<uint8_t>& file, const std::vector<uint32_t>& hunks);
    // A map entry that no longer matches its hunk (its CRC changed), the map's own CRC made to match again.
    static void damageMapEntry(std::vector<uint8_t>& file, uint32_t hunk);
};

} // namespace tessaly::fixture
