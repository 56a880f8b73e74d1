/*
 * Builds integers from single bytes with shifts, and splits them the same way, so neither the
 * host's byte order nor the pointer's alignment matters. The wider big-endian functions are put
 * together from narrower ones. Nothing checks bounds, so the caller must provide all the bytes of
 * the width in the name.
 */
#pragma once

#include <cstdint>

// Big-endian (CHD structures) and little-endian accessors on unaligned byte pointers.
namespace tessaly {

inline uint16_t getBe16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}
inline uint32_t getBe24(const uint8_t* p) {
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}
inline uint32_t getBe32(const uint8_t* p) {
    // Without the cast p[0] would shift as an int, and 0x80 or more would reach the sign bit.
    return uint32_t(p[0]) << 24 | getBe24(p + 1);
}
inline uint64_t getBe48(const uint8_t* p) {
    return uint64_t(getBe16(p)) << 32 | getBe32(p + 2);
}
inline uint64_t getBe64(const uint8_t* p) {
    return uint64_t(getBe32(p)) << 32 | getBe32(p + 4);
}
inline uint32_t getLe32(const uint8_t* p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

inline void putBe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
// Bits above the low 24 are dropped: 0x12345678 is stored as 34 56 78.
inline void putBe24(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 16);
    putBe16(p + 1, uint16_t(v));
}
inline void putBe32(uint8_t* p, uint32_t v) {
    putBe16(p, uint16_t(v >> 16));
    putBe16(p + 2, uint16_t(v));
}
inline void putBe48(uint8_t* p, uint64_t v) {
    putBe16(p, uint16_t(v >> 32));
    putBe32(p + 2, uint32_t(v));
}
inline void putBe64(uint8_t* p, uint64_t v) {
    putBe32(p, uint32_t(v >> 32));
    putBe32(p + 4, uint32_t(v));
}
inline void putLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

} // namespace tessaly
