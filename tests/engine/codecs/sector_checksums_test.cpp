// The per-sector and per-hunk checksums on the hot paths (CD ECC and EDC, CHD CRC-16), pinned by digests of
// their results over many generated inputs, so that a faster implementation that changes a single bit is caught.
#include <gtest/gtest.h>

#include <cstring>

#include "../test_support.h"
#include "cd/cd_sector.h"
#include "util/crc16.h"
#include "util/sha1_hasher.h"

namespace tessaly {
namespace {

std::string digestHex(Sha1Hasher& hasher) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : hasher.finish()) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

struct EccCase {
    const char* name;
    uint8_t mode;
    const char* parityDigest; // SHA-1 of the 276 parity bytes of each of 300 sectors, in order
};

class SectorEcc : public testing::TestWithParam<EccCase> {};

// Random user data, then a run of sectors that are mostly zero (which exercises the reduction steps less).
std::vector<uint8_t> sectorFor(uint8_t mode, uint32_t lba) {
    std::vector<uint8_t> sector(cdsector::SectorBytes);
    const auto user = lba < 200 ? test::randomData(2048, lba + 1) : std::vector<uint8_t>(2048, uint8_t(lba));
    const uint8_t subheader[8] = {0, 0, 8, 0, 0, 0, 8, 0};
    if (mode == 1)
        cdsector::buildMode1(sector.data(), lba, user.data());
    else
        cdsector::buildMode2Form1(sector.data(), lba, subheader, user.data());
    return sector;
}

TEST_P(SectorEcc, ParityMatchesThePinnedDigest) {
    Sha1Hasher parity;
    for (uint32_t lba = 0; lba < 300; ++lba) {
        const auto sector = sectorFor(GetParam().mode, lba);
        parity.update(sector.data() + cdsector::EccOffset, cdsector::EccBytes);
    }
    EXPECT_EQ(digestHex(parity), GetParam().parityDigest);
}

TEST_P(SectorEcc, VerifyFindsEveryDamagedRegion) {
    auto sector = sectorFor(GetParam().mode, 7);
    ASSERT_TRUE(cdsector::eccVerify(sector.data()));
    // Address, user data (first, middle, last byte), P parity, Q parity: each flipped bit is noticed, except
    // the address in mode 2, which its ECC leaves out.
    for (size_t at : {12u, 14u, 16u, 1000u, 2075u, 2076u, 2161u, 2162u, 2247u, 2248u, 2351u}) {
        sector[at] ^= 0x10;
        EXPECT_EQ(cdsector::eccVerify(sector.data()), GetParam().mode == 2 && at < 16) << "byte " << at;
        sector[at] ^= 0x10;
    }
    // Regenerating over cleared parity restores the sector exactly.
    const auto original = sector;
    cdsector::eccClear(sector.data());
    cdsector::eccGenerate(sector.data());
    EXPECT_EQ(sector, original);
}

INSTANTIATE_TEST_SUITE_P(Modes, SectorEcc,
                         testing::Values(EccCase{"Mode1", 1, "7d5c938f2111826248e01d4966a5f337ac6fd7c2"},
                                         EccCase{"Mode2Form1", 2, "44d7de0c48634631ebd3c95e8b89f0534c4fa3f1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SectorChecksums, EdcOfGeneratedSectors) {
    Sha1Hasher edcs;
    for (uint32_t lba = 0; lba < 300; ++lba) {
        const auto data = test::randomData(2352, lba + 1000);
        for (size_t size : {size_t(2064), size_t(2056), size_t(2332), size_t(lba % 17)}) {
            const uint32_t edc = cdsector::edc(data.data(), size);
            edcs.update(reinterpret_cast<const uint8_t*>(&edc), sizeof edc);
        }
    }
    EXPECT_EQ(digestHex(edcs), "19c70e960f38da2d07ac4935ef36d8641ead7d15");
}

// Both forms of the CRC-16: the one the machine picks (folding by carry-less multiply on most x86 CPUs) and the
// table-driven one the others use.
using Crc16Function = uint16_t (*)(const uint8_t*, size_t, uint16_t);
class Crc16 : public testing::TestWithParam<Crc16Function> {};

TEST_P(Crc16, OfEveryLengthAndAlignment) {
    const Crc16Function crc16 = GetParam();
    const auto data = test::randomData(70000, 3);
    Sha1Hasher crcs;
    // Every length up to 300 at every start within 16 bytes, then hunk-sized runs.
    for (size_t start = 0; start < 16; ++start)
        for (size_t size = 0; size <= 300; ++size) {
            const uint16_t crc = crc16(data.data() + start, size, 0xFFFF);
            crcs.update(reinterpret_cast<const uint8_t*>(&crc), sizeof crc);
        }
    for (size_t size : {size_t(19584), size_t(4096), size_t(65536), size_t(69999)}) {
        const uint16_t crc = crc16(data.data() + 1, size, 0xFFFF);
        crcs.update(reinterpret_cast<const uint8_t*>(&crc), sizeof crc);
    }
    EXPECT_EQ(digestHex(crcs), "12e8a728915653bdf1b5b77656d8ec03c689a11f");
    // Chained over any split point, it equals one pass; a start value of zero too.
    for (size_t split : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 64u, 65u, 4095u, 19583u})
        EXPECT_EQ(crc16(data.data() + split, 19584 - split, crc16(data.data(), split, 0xFFFF)),
                  crc16(data.data(), 19584, 0xFFFF))
            << split;
    EXPECT_EQ(crc16(data.data(), 1000, 0), crc16Portable(data.data(), 1000, 0));
}

INSTANTIATE_TEST_SUITE_P(Forms, Crc16, testing::Values(&tessaly::crc16, &tessaly::crc16Portable),
                         [](const auto& info) { return info.index == 0 ? "Chosen" : "Portable"; });

} // namespace
} // namespace tessaly
