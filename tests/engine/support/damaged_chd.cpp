/*
 * Takes a compressed CHD held in memory apart just far enough to break it in one chosen way. Both
 * kinds of damage start from mapOf, which finds and decodes the hunk map; one then flips bits in
 * stored hunk data, the other writes a changed map over the old one. The file keeps its length, so
 * stored offsets still hold.
 */
#include "damaged_chd.h"

#include "container/compressed_map.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessaly::fixture {

DamagedChd::StoredMap DamagedChd::mapOf(const std::vector<uint8_t>& file) {
    StoredMap map;
    map.header = ChdHeader::parse(file.data(), ChdHeader::V5Bytes, file.size());
    const uint8_t* at = file.data() + map.header.mapOffset;
    const uint32_t bits = CompressedMap::bitsLength(at);
    map.entries = CompressedMap::decode(at, at + CompressedMap::HeaderBytes, bits, map.header.hunkCount,
                                        map.header.hunkBytes, map.header.unitBytes);
    map.bytes = CompressedMap::HeaderBytes + bits;
    return map;
}

void DamagedChd::damageHunks(std::vector<uint8_t>& file, const std::vector<uint32_t>& hunks) {
    const StoredMap map = mapOf(file);
    for (const uint32_t hunk : hunks) {
        const MapEntry& entry = map.entries.at(hunk);
        ASSERT_LT(unsigned(entry.storage()), 5u) << "hunk " << hunk << " is not stored on its own";
        // XOR with a non-zero value is sure to change the byte, but a hunk listed twice would be
        // changed back.
        file.at(entry.offset + entry.length() / 2) ^= 0x5A;
    }
}

void DamagedChd::damageMapEntry(std::vector<uint8_t>& file, uint32_t hunk) {
    StoredMap map = mapOf(file);
    map.entries.at(hunk).crc ^= 0x0101;
    const std::vector<uint8_t> encoded = CompressedMap::encode(map.entries, map.header.hunkBytes, map.header.unitBytes);
    // The new map is copied over the old one, so a different size would leave stale bytes or run
    // into what follows.
    ASSERT_EQ(encoded.size(), map.bytes);
    std::copy(encoded.begin(), encoded.end(), file.begin() + long(map.header.mapOffset));
}

} // namespace tessaly::fixture
