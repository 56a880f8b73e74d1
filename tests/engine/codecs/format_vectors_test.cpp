// Known values for the CHD building blocks: CRC-16, the compressed map, the huff codec, LZMA and FLAC sizing, ECC.
#include <gtest/gtest.h>

#include <cstring>

#include "cd/cd_sector.h"
#include "codecs/flac_stream.h"
#include "codecs/fourcc.h"
#include "codecs/huffman_code.h"
#include "codecs/hunk_codec.h"
#include "codecs/lzma_codec.h"
#include "container/compressed_map.h"
#include "util/bit_reader.h"
#include "util/bit_writer.h"
#include "util/crc16.h"

namespace tessaly {
namespace {

// Turns hex digits into bytes. Spaces may stand between bytes or be absent, so adjacent literals
// join without one. Digits must come in pairs, because each step takes two characters.
std::vector<uint8_t> hex(const char* text) {
    std::vector<uint8_t> out;
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(uint8_t(std::stoul(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

TEST(FormatVectors, Crc16) {
    const std::string digits = "123456789";
    EXPECT_EQ(crc16(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()), 0x29B1);
    // No input returns the starting value 0xFFFF, and with length 0 the pointer may be null. That
    // start is also why the runs of zeros below do not give 0.
    EXPECT_EQ(crc16(nullptr, 0), 0xFFFF);
    const std::vector<uint8_t> zeros(19584, 0);
    EXPECT_EQ(crc16(zeros.data(), 4096), 0xEFDF);
    EXPECT_EQ(crc16(zeros.data(), 19584), 0xEF26);
    // Odd lengths and chaining agree with one pass.
    EXPECT_EQ(crc16(reinterpret_cast<const uint8_t*>(digits.data()) + 4, 5,
                    crc16(reinterpret_cast<const uint8_t*>(digits.data()), 4)),
              0x29B1);
}

// The six hunks that both map tests share, so that encoding and decoding are checked against the
// same entries.
std::vector<MapEntry> exampleEntries() {
    struct Row {
        HunkStorage type;
        uint32_t length;
        uint64_t offset;
        uint16_t crc;
    };
    // Stored hunks lie back to back: 0x1000 + 1000 = 0x13E8, + 900 = 0x176C, + 5000 = 0x2AF4. The
    // Self rows take no space, so they leave that sum alone; their offset is the number of the
    // hunk they repeat, here 0 and 1.
    const Row rows[] = {{HunkStorage::Codec0, 1000, 0x1000, 0x1111},
                        {HunkStorage::Codec0, 900, 0x13E8, 0x2222},
                        {HunkStorage(2), 5000, 0x176C, 0x3333},
                        {HunkStorage::Self, 0, 0, 0},
                        {HunkStorage::Self, 0, 1, 0},
                        {HunkStorage::Raw, 19584, 0x2AF4, 0x4444}};
    std::vector<MapEntry> entries;
    for (const Row& r : rows) {
        MapEntry e;
        e.offset = r.offset;
        e.crc = r.crc;
        e.set(r.type, r.length);
        entries.push_back(e);
    }
    return entries;
}

TEST(FormatVectors, CompressedMapExampleEncodes) {
    const std::vector<uint8_t> expected = hex("00 00 00 17 00 00 00 00 10 00 1F 85 0F 00 00 00"
                                              "11 03 03 10 13 31 02 C2 64 1F 40 88 88 38 42 22 22 71 06 66 68 88 80");
    // 19584 is the hunk size and 2448 the unit size, so a hunk holds 8 units.
    EXPECT_EQ(CompressedMap::encode(exampleEntries(), 19584, 2448), expected);
}

TEST(FormatVectors, CompressedMapExampleDecodes) {
    const std::vector<uint8_t> map = hex("00 00 00 17 00 00 00 00 10 00 1F 85 0F 00 00 00"
                                         "11 03 03 10 13 31 02 C2 64 1F 40 88 88 38 42 22 22 71 06 66 68 88 80");
    // The first 16 bytes are the header and the 23 after it the coded entries. The hunk count, 6,
    // is passed in by the caller.
    const auto entries = CompressedMap::decode(map.data(), map.data() + 16, map.size() - 16, 6, 19584, 2448);
    const auto expected = exampleEntries();
    // Must stop the test on a mismatch, since the loop indexes both lists by the size of one.
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].storage(), expected[i].storage()) << i;
        EXPECT_EQ(entries[i].offset, expected[i].offset) << i;
        EXPECT_EQ(entries[i].length(), expected[i].length()) << i;
        EXPECT_EQ(entries[i].crc, expected[i].crc) << i;
    }
}

// Codes are handed out from the longest length, starting at zero: symbols 1 to 4 get 000 to 011,
// which leaves the single bit 1 for symbol 0. The lengths fill the code space exactly: 1/2 + 4 *
// 1/8 = 1.
TEST(FormatVectors, HuffmanCanonicalCodes) {
    HuffmanCode code(5, 8);
    ASSERT_TRUE(code.setLengths({1, 3, 3, 3, 3}));
    EXPECT_EQ(code.code(1), 0b000u);
    EXPECT_EQ(code.code(4), 0b011u);
    EXPECT_EQ(code.code(0), 0b1u);
    HuffmanCode bad(3, 8);
    // 1/2 + 1/4 + 1/8 is only 7/8, so some bit patterns would have no symbol.
    EXPECT_FALSE(bad.setLengths({1, 2, 3})); // incomplete
}

TEST(FormatVectors, HuffmanCodesLongerThanTheLookupTableDecode) {
    // Lengths 1 to 10, two of 12 and four of 13 bits, handed out out of order: a complete code whose long
    // codes share lengths, so their order within a length counts.
    const std::vector<uint8_t> lengths = {13, 3, 12, 1, 13, 5, 2, 13, 4, 6, 12, 7, 8, 13, 9, 10};
    // Complete because lengths 1 to 10 leave 1/1024 of the code space, and 2/4096 + 4/8192 fill
    // exactly that.
    HuffmanCode code(16, 16);
    ASSERT_TRUE(code.setLengths(lengths));
    std::vector<unsigned> symbols;
    // 7 and 16 share no factor, so each round visits all 16 symbols once, in a scattered order;
    // the rounds start at 0, 1 and 2.
    for (unsigned round = 0; round < 3; ++round)
        for (unsigned s = 0; s < 16; ++s)
            symbols.push_back((s * 7 + round) % 16);
    std::vector<uint8_t> bits;
    BitWriter out(bits);
    for (unsigned s : symbols)
        code.encode(out, s);
    // Pushes out the last partly filled byte, without which the reader would lack the final bits.
    out.flush();
    BitReader in(bits.data(), bits.size());
    for (unsigned s : symbols)
        ASSERT_EQ(code.decode(in), int(s));
    // Decoding 48 symbols must not take more bits than were written.
    EXPECT_FALSE(in.overflowed());
}

TEST(FormatVectors, HuffCodecExample) {
    // Nine bytes that decode to eight, which is why the encoder refuses the same data below.
    const std::vector<uint8_t> payload = hex("41 25 D3 9B DE 9E CB E0 80");
    auto codec = HunkCodec::create(fourcc::Huff, 8);
    std::vector<uint8_t> out(8);
    codec->decode(payload, out);
    EXPECT_EQ(out, hex("41 41 41 41 41 42 42 43"));
    // The encoder makes the same bits, and reports that they are not smaller than the input.
    std::vector<uint8_t> encoded;
    EXPECT_FALSE(codec->encode(out, encoded));
}

TEST(FormatVectors, LzmaDictionaryAndFlacBlockSizes) {
    // The values fit the smallest 2^n or 3 * 2^n that holds the hunk, with a floor of 4096: 19584
    // is above 16384, so it takes 24576 (0x6000), and 2048 is raised to 0x1000.
    EXPECT_EQ(LzmaCodec::dictionarySize(19584), 0x6000u);
    EXPECT_EQ(LzmaCodec::dictionarySize(18816), 0x6000u);
    EXPECT_EQ(LzmaCodec::dictionarySize(4096), 0x1000u);
    EXPECT_EQ(LzmaCodec::dictionarySize(2048), 0x1000u);
    EXPECT_EQ(LzmaCodec::dictionarySize(8192), 8192u);
    EXPECT_EQ(LzmaCodec::dictionarySize(65536), 65536u);
    // A stereo 16-bit sample takes 4 bytes, and the count is halved until it is within the second
    // argument: 19584 / 4 = 4896, then 2448, then 1224. A count equal to the limit stays, as with
    // 8192 / 4 = 2048.
    EXPECT_EQ(FlacStream::blockSize(4096, 2048), 1024u);
    EXPECT_EQ(FlacStream::blockSize(19584, 2048), 1224u);
    EXPECT_EQ(FlacStream::blockSize(8192, 2048), 2048u);
    EXPECT_EQ(FlacStream::blockSize(8 * 2352, 2352), 2352u);
    EXPECT_EQ(FlacStream::blockSize(2 * 2352, 2352), 1176u);
}

TEST(FormatVectors, EccExample) {
    uint8_t sector[2352] = {};
    std::memcpy(sector, cdsector::SyncPattern, 12);
    // Address 00:02:00, that of the first sector, and then mode 1; the user data stays zero.
    sector[13] = 0x02;
    sector[15] = 1;
    cdsector::eccGenerate(sector);
    // P parity starts at 2076 in two rows of 86 bytes and Q parity at 2248 in two rows of 52, so
    // these four checks look at the start of each row.
    EXPECT_EQ(std::vector<uint8_t>(sector + 2076, sector + 2080), hex("00 F7 00 F5"));
    EXPECT_EQ(std::vector<uint8_t>(sector + 2162, sector + 2166), hex("00 F5 00 F4"));
    EXPECT_EQ(std::vector<uint8_t>(sector + 2248, sector + 2252), hex("00 41 00 00"));
    EXPECT_EQ(std::vector<uint8_t>(sector + 2300, sector + 2304), hex("00 43 00 00"));
    EXPECT_TRUE(cdsector::eccVerify(sector));
    // One flipped bit in the user data must be enough for the check to fail.
    sector[100] ^= 1;
    EXPECT_FALSE(cdsector::eccVerify(sector));
}

TEST(FormatVectors, BitStreamsAreMsbFirst) {
    std::vector<uint8_t> out;
    BitWriter w(out);
    w.write(1, 1);
    // A write of zero bits must add nothing.
    w.write(0, 0);
    w.write(0x5, 3);
    w.write(0xABCDEF, 24);
    w.flush();
    // 1 and 101 make the nibble D, the 24 bits follow from the middle of that byte, and flush
    // fills the last 4 bits with zeros.
    EXPECT_EQ(out, hex("DA BC DE F0"));
    BitReader r(out.data(), out.size());
    EXPECT_EQ(r.read(1), 1u);
    EXPECT_EQ(r.read(3), 5u);
    EXPECT_EQ(r.read(24), 0xABCDEFu);
    EXPECT_FALSE(r.overflowed());
    // 28 of the 32 bits are used, so only the 4 padding bits remain and this read runs past the
    // end.
    r.read(32);
    EXPECT_TRUE(r.overflowed());
}

} // namespace
} // namespace tessaly
