#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "container/map_entry.h"

namespace tessaly {

// The CHD v5 compressed map: a 16-byte header, a Huffman-coded run-length list of hunk types, then per-hunk
// lengths, CRCs and reference targets. Stored hunks lie back to back from "first offset", so offsets are implied.
class CompressedMap {
public:
    static constexpr size_t HeaderBytes = 16;
    // Hunks a map may describe beyond what its size pays for (runs of references cost nothing): 2 Mi entries,
    // 32 MiB of memory, more than any DVD needs and room for a blank 8 GiB hard disk.
    static constexpr uint64_t FreeHunks = 1u << 21;

    // Length of the bit-packed part that follows the 16-byte header.
    static uint32_t bitsLength(const uint8_t* header);

    // Expands the map (header + bits) into entries; checks its CRC. Throws Error(Corrupt).
    static std::vector<MapEntry> decode(const uint8_t* header, const uint8_t* bits, size_t bitsSize, uint32_t hunkCount,
                                        uint32_t hunkBytes, uint32_t unitBytes);

    // Encodes entries (Codec0..3, Raw, Self, Parent only; stored ones back to back in order) into header + bits,
    // the way the reference writer does.
    static std::vector<uint8_t> encode(const std::vector<MapEntry>& entries, uint32_t hunkBytes, uint32_t unitBytes);
};

} // namespace tessaly
