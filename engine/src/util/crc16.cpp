#include "util/crc16.h"

#include <array>

namespace tessaly {

namespace {
// Slicing-by-2 table: hunks are CRC'd on every read, so this sits on the hot path.
struct Crc16Table {
    std::array<uint16_t, 256> t0{};
    std::array<uint16_t, 256> t1{};
    Crc16Table() {
        for (unsigned i = 0; i < 256; ++i) {
            uint16_t c = uint16_t(i << 8);
            for (int k = 0; k < 8; ++k)
                c = uint16_t((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
            t0[i] = c;
        }
        for (unsigned i = 0; i < 256; ++i)
            t1[i] = uint16_t((t0[i] << 8) ^ t0[t0[i] >> 8]);
    }
};
const Crc16Table table;
} // namespace

uint16_t crc16(const uint8_t* data, size_t size, uint16_t crc) {
    size_t i = 0;
    for (; i + 2 <= size; i += 2) {
        const uint16_t x = uint16_t(crc ^ (data[i] << 8 | data[i + 1]));
        crc = uint16_t(table.t1[x >> 8] ^ table.t0[x & 0xFF]);
    }
    for (; i < size; ++i)
        crc = uint16_t((crc << 8) ^ table.t0[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

} // namespace tessaly
