#include "cd/cd_sector.h"

#include <array>
#include <cstring>

namespace tessaly::cdsector {

const uint8_t SyncPattern[SyncBytes] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

namespace {

// GF(2^8) with polynomial 0x11D: mul2[x] = 2x, div3[x] = x / 3.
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

constexpr unsigned PCount = 86, PStride = 24, QCount = 52, QStride = 43;
constexpr size_t QOffset = EccOffset + 2 * PCount;

// The ECC covers sector bytes 12 .. 2247; in mode 2 the 4 header bytes count as zero.
struct EccSource {
    const uint8_t* sector;
    bool zeroHeader;
    uint8_t operator()(unsigned k) const { return (zeroHeader && k < 4) ? 0 : sector[12 + k]; }
};

void parity(const EccSource& src, const unsigned* offsets, unsigned count, uint8_t& a, uint8_t& b) {
    a = b = 0;
    for (unsigned j = 0; j < count; ++j) {
        const uint8_t d = src(offsets[j]);
        a ^= d;
        b ^= d;
        a = tables.mul2[a];
    }
    a = tables.div3[uint8_t(tables.mul2[a] ^ b)];
    b ^= a;
}

unsigned pOffsets(unsigned i, unsigned* out) {
    for (unsigned j = 0; j < PStride; ++j)
        out[j] = i + 86 * j;
    return PStride;
}

unsigned qOffsets(unsigned i, unsigned* out) {
    for (unsigned j = 0; j < QStride; ++j)
        out[j] = ((i / 2) * 86 + 88 * j) % 2236 + (i % 2);
    return QStride;
}

// Computes P (pass 0) or Q (pass 1); returns false on the first mismatch when verifying.
bool eccPass(uint8_t* sector, const uint8_t* check, bool q) {
    const EccSource src{check ? check : sector, (check ? check : sector)[15] == 2};
    unsigned offsets[QStride];
    const unsigned rows = q ? QCount : PCount;
    const size_t base = q ? QOffset : EccOffset;
    for (unsigned i = 0; i < rows; ++i) {
        const unsigned n = q ? qOffsets(i, offsets) : pOffsets(i, offsets);
        uint8_t a, b;
        parity(src, offsets, n, a, b);
        if (check) {
            if (check[base + i] != a || check[base + rows + i] != b)
                return false;
        } else {
            sector[base + i] = a;
            sector[base + rows + i] = b;
        }
    }
    return true;
}

uint8_t bcd(unsigned v) {
    return uint8_t((v / 10) << 4 | (v % 10));
}

} // namespace

bool hasSync(const uint8_t* sector) {
    return std::memcmp(sector, SyncPattern, SyncBytes) == 0;
}

bool eccVerify(const uint8_t* sector) {
    return eccPass(nullptr, sector, false) && eccPass(nullptr, sector, true);
}

void eccGenerate(uint8_t* sector) {
    eccPass(sector, nullptr, false);
    eccPass(sector, nullptr, true);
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
