#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaly {

// CRC-16/CCITT-FALSE (poly 0x1021, init 0xFFFF, no reflection): the CHD v5 hunk and map checksum. Uses the CPU's
// carry-less multiply where there is one.
uint16_t crc16(const uint8_t* data, size_t size, uint16_t crc = 0xFFFF);
// The same from tables alone, as on CPUs without carry-less multiply.
uint16_t crc16Portable(const uint8_t* data, size_t size, uint16_t crc = 0xFFFF);

} // namespace tessaly
