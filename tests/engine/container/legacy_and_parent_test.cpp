// v4 files (built here byte by byte, since chdman only writes v5) and v5 children that take hunks from a parent.
#include <gtest/gtest.h>

#include <cstring>
#include <zlib.h>

#include "../test_support.h"
#include "container/chd_reader.h"
#include "util/byte_order.h"
#include "util/error.h"
#include "util/null_job_control.h"
#include "util/sha1_hasher.h"

namespace tessaly {
namespace {

// Seeds zlib's crc32 with 0, its starting value, so the result is the plain CRC-32 that the map
// entries hold for a whole uncompressed hunk.
uint32_t crc32Of(const std::vector<uint8_t>& d) {
    return uint32_t(crc32(0, d.data(), uInt(d.size())));
}

// Hunks: 0 zlib, 1 raw, 2 mini pattern, 3 copy of hunk 0 (v4 map types 1, 2, 3, 4).
TEST(LegacyChd, ReadsAVersion4File) {
    const auto dir = test::scratchDir();
    constexpr uint32_t HunkBytes = 2048;
    const auto h0 = test::structuredData(HunkBytes, 51);
    const auto h1 = test::randomData(HunkBytes, 52);
    // The eight bytes 0x10 to 0x17 repeat through the whole hunk, so entry 2 can carry them in its
    // offset field and needs no data in the file.
    std::vector<uint8_t> h2(HunkBytes);
    for (size_t i = 0; i < HunkBytes; ++i)
        h2[i] = uint8_t(0x10 + i % 8);
    std::vector<uint8_t> logical = h0;
    logical.insert(logical.end(), h1.begin(), h1.end());
    logical.insert(logical.end(), h2.begin(), h2.end());
    logical.insert(logical.end(), h0.begin(), h0.begin() + 1000); // short last hunk

    std::vector<uint8_t> deflated(HunkBytes * 2);
    z_stream z{};
    // Negative window bits make zlib write a bare deflate stream, without its header and trailer.
    // The output buffer is twice the hunk size, so a single Z_FINISH call can reach Z_STREAM_END.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    z.next_in = const_cast<Bytef*>(h0.data());
    z.avail_in = HunkBytes;
    z.next_out = deflated.data();
    z.avail_out = uInt(deflated.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    deflated.resize(z.total_out);
    deflateEnd(&z);

    // The 108-byte header, four 16-byte map entries and a 16-byte end marker take 188 bytes, so
    // the data of hunk 0 starts at offset 188.
    std::vector<uint8_t> file(108 + 4 * 16 + 16, 0);
    std::memcpy(file.data(), "MComprHD", 8);
    putBe32(&file[8], 108);
    putBe32(&file[12], 4);
    putBe32(&file[20], 1); // zlib
    putBe32(&file[24], 4);
    putBe64(&file[28], logical.size());
    putBe32(&file[44], HunkBytes);
    const Sha1Digest raw = Sha1Hasher::of(logical.data(), logical.size());
    std::memcpy(&file[88], raw.data(), 20);
    const Sha1Digest overall = Sha1Hasher::of(raw.data(), raw.size()); // no checksummed metadata
    std::memcpy(&file[48], overall.data(), 20);
    // Fills map entry n. The 24-bit length is split: its low 16 bits go to bytes 12 and 13, its
    // high 8 bits to byte 14. The pointer is worked out afresh on each call because the inserts
    // below may move the vector's storage.
    auto entry = [&](int n, uint64_t offset, uint32_t crc, uint32_t length, uint8_t type) {
        uint8_t* p = &file[108 + 16 * n];
        putBe64(p, offset);
        putBe32(p + 8, crc);
        putBe16(p + 12, uint16_t(length));
        p[14] = uint8_t(length >> 16);
        p[15] = type;
    };
    // Fifteen letters and the closing NUL make up the 16 bytes.
    std::memcpy(&file[108 + 64], "EndOfListCookie", 16);
    const uint64_t at0 = file.size();
    file.insert(file.end(), deflated.begin(), deflated.end());
    const uint64_t at1 = file.size();
    file.insert(file.end(), h1.begin(), h1.end());
    entry(0, at0, crc32Of(h0), uint32_t(deflated.size()), 1);
    entry(1, at1, crc32Of(h1), HunkBytes, 2);
    // Reading the pattern with getBe64 and writing it with putBe64 puts the same eight bytes, in
    // the same order, into the offset field.
    entry(2, getBe64(h2.data()), crc32Of(h2), 0, 3);
    // For a copy the offset field is a hunk number, here 0. The copy stands for 2048 bytes, but
    // the logical size of 7144 leaves only 1000 of them in the last hunk.
    entry(3, 0, 0, 0, 4);
    test::writeFile(dir / "v4.chd", file);

    ChdReader chd(dir / "v4.chd");
    EXPECT_EQ(chd.info().version, 4u);
    EXPECT_EQ(chd.info().hunkCount, 4u);
    EXPECT_EQ(chd.info().unitBytes, HunkBytes);
    EXPECT_EQ(chd.mapStatistics().codec[0], 1u);
    EXPECT_EQ(chd.mapStatistics().mini, 1u);
    EXPECT_EQ(chd.mapStatistics().self, 1u);
    EXPECT_EQ(test::readChd(chd), logical);

    file[at1 + 5] ^= 1; // the raw hunk no longer matches its CRC-32
    test::writeFile(dir / "bad.chd", file);
    // The reader is built outside the try block, so opening the damaged file must succeed and the
    // mismatch must come from readHunk.
    ChdReader bad(dir / "bad.chd");
    std::vector<uint8_t> out(HunkBytes);
    try {
        bad.readHunk(1, out);
        FAIL() << "CRC not checked";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Hunk 1 is corrupt (CRC mismatch)");
    }
}

TEST(ParentChd, ReadsHunksFromTheParent) {
    if (!test::haveChdman())
        GTEST_SKIP() << "chdman not installed";
    const auto dir = test::scratchDir();
    auto base = test::structuredData(64 * 4096, 61);
    test::writeFile(dir / "parent.raw", base);
    auto child = base;
    const auto changed = test::randomData(3 * 4096, 62);
    // The new bytes run from 512 bytes into hunk 10 to 512 bytes into hunk 13. Four hunks differ,
    // and the other 60 can come from the parent.
    std::memcpy(&child[10 * 4096 + 512], changed.data(), changed.size()); // mid-hunk change
    test::writeFile(dir / "child.raw", child);
    std::string out;
    ASSERT_EQ(test::runChdman("createraw -i " + (dir / "parent.raw").string() + " -o " + (dir / "parent.chd").string() +
                                  " -hs 4096 -us 512",
                              &out),
              0)
        << out;
    ASSERT_EQ(test::runChdman("createraw -i " + (dir / "child.raw").string() + " -o " + (dir / "child.chd").string() +
                                  " -op " + (dir / "parent.chd").string() + " -hs 4096 -us 512",
                              &out),
              0)
        << out;

    // Without its parent the child still opens and reports its map; only reading the data fails.
    ChdReader alone(dir / "child.chd");
    EXPECT_TRUE(alone.needsParent());
    EXPECT_GT(alone.mapStatistics().parent, 0u);
    EXPECT_THROW(test::readChd(alone), Error);

    ChdReader withParent(dir / "child.chd", dir / "parent.chd");
    EXPECT_FALSE(withParent.needsParent());
    EXPECT_EQ(test::readChd(withParent), child);
}

} // namespace
} // namespace tessaly
