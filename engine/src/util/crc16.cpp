#include "util/crc16.h"

#include <array>

namespace tessaly {

namespace {
// Slicing-by-8 tables: every hunk is checked on every read, so this sits on the hot path. t[k][v] is the CRC
// contribution of byte v followed by k zero bytes.
struct Crc16Tables {
    std::array<std::array<uint16_t, 256>, 8> t{};
    Crc16Tables() {
        for (unsigned i = 0; i < 256; ++i) {
            uint16_t c = uint16_t(i << 8);
            for (int k = 0; k < 8; ++k)
                c = uint16_t((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
            t[0][i] = c;
        }
        for (size_t k = 1; k < t.size(); ++k)
            for (unsigned i = 0; i < 256; ++i)
                t[k][i] = uint16_t((t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 8]);
    }
};
const Crc16Tables tables;
} // namespace

uint16_t crc16(const uint8_t* data, size_t size, uint16_t crc) {
    const auto& t = tables.t;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const uint8_t* p = data + i;
        crc = uint16_t(t[7][(crc >> 8) ^ p[0]] ^ t[6][(crc & 0xFF) ^ p[1]] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^
                       t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
    }
    for (; i < size; ++i)
        crc = uint16_t((crc << 8) ^ t[0][((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

} // namespace tessaly
