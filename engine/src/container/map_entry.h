#pragma once

#include <cstdint>

namespace tessaly {

// How one hunk is stored, for every map kind. 16 bytes, so the maps of large images stay small.
enum class HunkStorage : uint8_t {
    Codec0 = 0,   // .. Codec3 = 3: compressed with compressor slot n (v3/v4: the header's codec)
    Raw = 4,      // stored as is
    Self = 5,     // copy of hunk `offset` of this file
    Parent = 6,   // v5: parent bytes from unit `offset`; v3/v4: parent hunk `offset`
    Mini = 7,     // v3/v4: `offset` is an 8-byte pattern repeated over the hunk
    Unstored = 8, // uncompressed v5 entry 0: parent's same hunk, or zeros without a parent
};

struct MapEntry {
    uint64_t offset = 0;
    uint32_t crc = 0;    // CRC-16 (v5) or CRC-32 (v3/v4) of the decoded hunk
    uint32_t packed = 0; // length (24 bits) | storage (4 bits) | flags (4 bits)

    static constexpr uint32_t NoCrc = 1; // v3/v4 flag: do not check the CRC

    uint32_t length() const { return packed & 0xFFFFFF; }
    HunkStorage storage() const { return HunkStorage((packed >> 24) & 0xF); }
    uint32_t flags() const { return packed >> 28; }
    void set(HunkStorage storage, uint32_t length, uint32_t flags = 0) {
        packed = (length & 0xFFFFFF) | uint32_t(storage) << 24 | flags << 28;
    }
};

} // namespace tessaly
