#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tessaly {

// The 96 subchannel bytes of a CD sector (channels P to W) in their two layouts: deinterleaved (12 bytes per
// channel, as CloneCD's .sub keeps them) and interleaved (byte i holds bit i of every channel, bit 7 = P, as a
// drive returns raw P-W and as RW_RAW CHD frames hold them). Also the Q channel's CRC and BCD fields.
class Subchannel {
public:
    static constexpr size_t bytes = 96;
    static constexpr size_t channelBytes = 12;
    static constexpr size_t qOffset = channelBytes; // Q in the deinterleaved layout

    static void interleave(const uint8_t* deinterleaved, uint8_t* interleaved);
    static void deinterleave(const uint8_t* interleaved, uint8_t* deinterleaved);

    // CRC-16 (0x1021, initial 0, inverted) over Q0-Q9, as Q10-Q11 store it big-endian.
    static uint16_t qCrc(const uint8_t* q);
    static bool qCrcMatches(const uint8_t* q);
    static void storeQCrc(uint8_t* q, uint16_t crc);

    static uint8_t toBcd(uint32_t value) { return static_cast<uint8_t>((value / 10 % 10) << 4 | value % 10); }
    static std::optional<uint32_t> fromBcd(uint8_t value);
    // BCD minute, second, frame of a frame count (minutes modulo 100, as three bytes can hold them).
    static void writeMsf(uint8_t* out, uint32_t frames);
    // The frame count of three BCD bytes; nullopt when a digit is not decimal or a field is out of range.
    static std::optional<uint32_t> readMsf(const uint8_t* in);
};

} // namespace tessaly
