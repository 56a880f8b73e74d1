#include "cd/cd_sector.h"

#include <array>
#include <cstring>

namespace tessaly::cdsector {

const uint8_t SyncPattern[SyncBytes] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

namespace {

// GF(2^8) with polynomial 0x11D: div3[x] = x / 3 finishes each parity pair.
struct EccTables {
    std::array<uint8_t, 256> mul2{};
    std::array<uint8_t, 256> div3{};
    std::array<uint32_t, 256> edc{};
    EccTables() {
        for (unsigned i = 0; i < 256; ++i) {
            mul2[i] = uint8_t((i << 1) ^ ((i & 0x80) ? 0x11D : 0));
            div3[uint8_t(i ^ mul2[i])] = uint8_t(i);
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ ((c & 1) ? 0xD8018001u : 0);
            edc[i] = c;
        }
    }
};
const EccTables tables;

// The ECC area (sector bytes 12 .. 2247) seen as rows of 86 bytes: P parity runs down the 86 byte columns of
// the first 24 rows, Q parity along 52 diagonals of all 26 rows (the last two being P itself), each diagonal
// taking one 16-bit word per row.
constexpr size_t RowBytes = 86;
constexpr unsigned PRows = 24, QRows = 26, QColumns = 43;
constexpr unsigned PCount = 86, QCount = 52;
constexpr size_t QOffset = EccOffset + 2 * PCount;

// Sixteen GF(2^8) bytes side by side.
using Lane = uint8_t __attribute__((vector_size(16)));
using SignedLane = int8_t __attribute__((vector_size(16)));
constexpr size_t LaneBytes = sizeof(Lane);
constexpr size_t WideBytes = 96; // a row padded to whole lanes

// x * 2 in every byte: a shift, and the polynomial's low byte where the top bit fell out.
inline Lane mul2(Lane x) {
    return (x + x) ^ (Lane(reinterpret_cast<SignedLane&>(x) < 0) & 0x1D);
}

// Each parity pair is a = sum(d[j] * 2^(n-j)) and b = sum(d[j]) over its n bytes, finished as
// a' = (2a + b) / 3, b' = b + a'. The sums run for all columns of a row at once.
template <unsigned Lanes> struct ParitySums {
    Lane a[Lanes] = {};
    Lane b[Lanes] = {};

    void add(const uint8_t* row) {
        for (unsigned k = 0; k < Lanes; ++k) {
            Lane d;
            std::memcpy(&d, row + LaneBytes * k, LaneBytes);
            a[k] = mul2(a[k] ^ d);
            b[k] ^= d;
        }
    }
    void finish(uint8_t* outA, uint8_t* outB, unsigned count) const {
        uint8_t sa[Lanes * LaneBytes], sb[Lanes * LaneBytes];
        std::memcpy(sa, a, sizeof sa);
        std::memcpy(sb, b, sizeof sb);
        for (unsigned i = 0; i < count; ++i) {
            const uint8_t x = tables.div3[uint8_t(tables.mul2[sa[i]] ^ sb[i])];
            outA[i] = x;
            outB[i] = uint8_t(sb[i] ^ x);
        }
    }
};

bool isMode2(const uint8_t* sector) {
    return sector[15] == 2;
}

// P parity (2 x 86 bytes) into `out`. In mode 2 the 4 header bytes count as zero.
void pParity(const uint8_t* sector, uint8_t* out) {
    const uint8_t* area = sector + SyncBytes;
    uint8_t first[WideBytes];
    std::memcpy(first, area, WideBytes);
    if (isMode2(sector))
        std::memset(first, 0, 4);
    ParitySums<WideBytes / LaneBytes> p;
    p.add(first);
    // Reading 96 bytes of an 86-byte row is safe: the rows are followed by the parity area.
    for (unsigned r = 1; r < PRows; ++r)
        p.add(area + r * RowBytes);
    p.finish(out, out + PCount, PCount);
}

// Q parity (2 x 52 bytes) into `out`, over a sector whose P parity is in place.
void qParity(const uint8_t* sector, uint8_t* out) {
    const uint8_t* area = sector + SyncBytes;
    ParitySums<(2 * QRows + LaneBytes - 1) / LaneBytes> q;
    // Diagonal m takes, at step j, the word in column j of row (m + j) mod 26. Each step's column goes in twice
    // over, so that its words for diagonals 0, 1, ... are the 26 words from row j mod 26 on: fixed-offset copies
    // instead of a rotation. Even diagonals hold the first byte of each word, odd ones the second; the lanes
    // past the 26th word carry bytes no diagonal uses.
    uint8_t column[2 * (QRows - 1) + sizeof q.a] = {};
    for (unsigned j = 0; j < QColumns; ++j) {
        const uint8_t* from = area + 2 * j;
        for (unsigned r = 0; r < QRows; ++r) {
            std::memcpy(column + 2 * r, from + r * RowBytes, 2);
            std::memcpy(column + 2 * (QRows + r), from + r * RowBytes, 2);
        }
        if (j < 2 && isMode2(sector)) { // the header words, in row 0
            std::memset(column, 0, 2);
            std::memset(column + 2 * QRows, 0, 2);
        }
        q.add(column + 2 * (j % QRows));
    }
    q.finish(out, out + QCount, QCount);
}

uint8_t bcd(unsigned v) {
    return uint8_t((v / 10) << 4 | (v % 10));
}

} // namespace

bool hasSync(const uint8_t* sector) {
    return std::memcmp(sector, SyncPattern, SyncBytes) == 0;
}

bool eccVerify(const uint8_t* sector) {
    uint8_t p[2 * PCount], q[2 * QCount];
    pParity(sector, p);
    if (std::memcmp(p, sector + EccOffset, sizeof p) != 0)
        return false;
    // P matches, so Q may read it from the sector.
    qParity(sector, q);
    return std::memcmp(q, sector + QOffset, sizeof q) == 0;
}

void eccGenerate(uint8_t* sector) {
    pParity(sector, sector + EccOffset);
    qParity(sector, sector + QOffset);
}

void eccClear(uint8_t* sector) {
    std::memset(sector + EccOffset, 0, EccBytes);
}

uint32_t edc(const uint8_t* data, size_t size, uint32_t crc) {
    for (size_t i = 0; i < size; ++i)
        crc = (crc >> 8) ^ tables.edc[(crc ^ data[i]) & 0xFF];
    return crc;
}

void writeAddress(uint8_t* sector, uint32_t lba) {
    const uint32_t f = lba + 150;
    sector[12] = bcd(f / 4500);
    sector[13] = bcd((f / 75) % 60);
    sector[14] = bcd(f % 75);
}

namespace {
void putEdc(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void startSector(uint8_t* sector, uint32_t lba, uint8_t mode) {
    std::memset(sector, 0, SectorBytes);
    std::memcpy(sector, SyncPattern, SyncBytes);
    writeAddress(sector, lba);
    sector[15] = mode;
}
} // namespace

void buildMode1(uint8_t* sector, uint32_t lba, const uint8_t* userData) {
    startSector(sector, lba, 1);
    std::memcpy(sector + 16, userData, 2048);
    putEdc(sector + 2064, edc(sector, 2064));
    eccGenerate(sector);
}

void buildMode2Form1(uint8_t* sector, uint32_t lba, const uint8_t* subheader, const uint8_t* userData) {
    startSector(sector, lba, 2);
    std::memcpy(sector + 16, subheader, 8);
    std::memcpy(sector + 24, userData, 2048);
    putEdc(sector + 2072, edc(sector + 16, 2056));
    eccGenerate(sector);
}

void buildMode2Form2(uint8_t* sector, uint32_t lba, const uint8_t* subheader, const uint8_t* userData) {
    startSector(sector, lba, 2);
    std::memcpy(sector + 16, subheader, 8);
    std::memcpy(sector + 24, userData, 2324);
    putEdc(sector + 2348, edc(sector + 16, 2332));
}

} // namespace tessaly::cdsector
