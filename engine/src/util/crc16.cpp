#include "util/crc16.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tessaly {

namespace {

constexpr uint16_t Polynomial = 0x1021;

// Slicing-by-8 tables: every hunk is checked on every read, so this sits on the hot path. t[k][v] is the CRC
// contribution of byte v followed by k zero bytes.
struct Crc16Tables {
    std::array<std::array<uint16_t, 256>, 8> t{};
    Crc16Tables() {
        for (unsigned i = 0; i < 256; ++i) {
            uint16_t c = uint16_t(i << 8);
            for (int k = 0; k < 8; ++k)
                c = uint16_t((c & 0x8000) ? (c << 1) ^ Polynomial : c << 1);
            t[0][i] = c;
        }
        for (size_t k = 1; k < t.size(); ++k)
            for (unsigned i = 0; i < 256; ++i)
                t[k][i] = uint16_t((t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 8]);
    }
};
const Crc16Tables tables;

#if defined(__x86_64__)

// x^n mod P, P = x^16 + 0x1021.
constexpr uint64_t powerMod(unsigned n) {
    uint32_t r = 1;
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x10000)
            r ^= 0x10000 | Polynomial;
    }
    return r;
}
constexpr uint64_t X128 = powerMod(128), X192 = powerMod(192), X512 = powerMod(512), X576 = powerMod(576);

#define TESSALY_CLMUL __attribute__((target("pclmul,ssse3")))

// A 16-byte block as a polynomial: byte-reversed, so that bit 127 is the block's first bit.
TESSALY_CLMUL inline __m128i loadBlock(const uint8_t* p) {
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

// a * x^n + next, kept congruent mod P and 128 bits wide: a's halves H and L are multiplied by
// k = (x^(n+64) mod P, x^n mod P).
TESSALY_CLMUL inline __m128i fold(__m128i a, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11)), next);
}

// Folds the data down to a 128-bit remainder R with four accumulators (hiding the multiply's latency); the CRC
// is then R * x^16 mod P, which the tables finish.
TESSALY_CLMUL uint16_t crc16Folded(const uint8_t* data, size_t size, uint16_t crc) {
    const __m128i by512 = _mm_set_epi64x(int64_t(X576), int64_t(X512));
    const __m128i by128 = _mm_set_epi64x(int64_t(X192), int64_t(X128));
    __m128i a[4];
    for (int i = 0; i < 4; ++i)
        a[i] = loadBlock(data + 16 * i);
    // The register's start value weighs like 16 bits of message ahead of the data.
    a[0] = _mm_xor_si128(a[0], _mm_set_epi64x(int64_t(uint64_t(crc) << 48), 0));
    size_t done = 64;
    for (; done + 64 <= size; done += 64)
        for (int i = 0; i < 4; ++i)
            a[i] = fold(a[i], by512, loadBlock(data + done + 16 * i));
    __m128i r = fold(fold(fold(a[0], by128, a[1]), by128, a[2]), by128, a[3]);
    for (; done + 16 <= size; done += 16)
        r = fold(r, by128, loadBlock(data + done));
    alignas(16) uint8_t remainder[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(remainder),
                    _mm_shuffle_epi8(r, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)));
    return crc16Portable(data + done, size - done, crc16Portable(remainder, 16, 0));
}

bool hasCarrylessMultiply() {
    static const bool present = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return present;
}

#endif

} // namespace

uint16_t crc16Portable(const uint8_t* data, size_t size, uint16_t crc) {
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

uint16_t crc16(const uint8_t* data, size_t size, uint16_t crc) {
#if defined(__x86_64__)
    if (size >= 64 && hasCarrylessMultiply())
        return crc16Folded(data, size, crc);
#endif
    return crc16Portable(data, size, crc);
}

} // namespace tessaly
