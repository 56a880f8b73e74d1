#pragma once

#include <cstdint>
#include <vector>

namespace tessaly::fixture {

// Deterministic sector contents for test discs: compressible but not trivial, so every codec has work.
class DiscImages {
public:
    // Mode 1 raw sectors with sync, header, EDC and ECC, starting at `lba`.
    static std::vector<uint8_t> mode1(uint32_t lba, uint32_t frames, uint32_t seed);
    // Mode 2 Form 1 raw sectors.
    static std::vector<uint8_t> mode2(uint32_t lba, uint32_t frames, uint32_t seed);
    // 16-bit stereo little-endian audio: two tones and a little noise; silence when `silent`.
    static std::vector<uint8_t> audio(uint32_t frames, uint32_t seed, bool silent = false);
    // 2,048-byte user data blocks, as an ISO or a MODE1/2048 track holds them.
    static std::vector<uint8_t> userData(uint32_t blocks, uint32_t seed);
};

} // namespace tessaly::fixture
