// Our reader against CHDs that chdman makes from generated data.
#include <gtest/gtest.h>

#include "../test_support.h"
#include "codecs/fourcc.h"
#include "container/chd_reader.h"
#include "util/null_job_control.h"
#include "util/sha1_hasher.h"

namespace tessaly {
namespace {

using test::runChdman;

// Generates data, lets chdman createraw pack it with different codecs, hunk sizes and unit sizes,
// and checks that ChdReader returns the same bytes. Each case goes from header fields to the
// stored SHA-1, then to full reads and one partial read, all on the same open reader. The whole
// suite skips when chdman is not installed.
struct RawCase {
    const char* name;
    const char* codecs;
    uint32_t hunkBytes;
    uint32_t unitBytes;
};

class ChdmanRaw : public ::testing::TestWithParam<RawCase> {};

TEST_P(ChdmanRaw, ReadsBackTheSourceBytes) {
    if (!test::haveChdman())
        GTEST_SKIP() << "chdman not installed";
    const RawCase& c = GetParam();
    const auto dir = test::scratchDir();
    // Structured data, noise, audio-like PCM and a repeated block (copy-from-self); not a hunk multiple.
    std::vector<uint8_t> data = test::structuredData(150000, 1);
    const auto noise = test::randomData(20000, 2);
    const auto pcm = test::audioData(60000, 3);
    data.insert(data.end(), noise.begin(), noise.end());
    data.insert(data.end(), pcm.begin(), pcm.end());
    data.insert(data.end(), data.begin(), data.begin() + 40960);
    // The size is rounded down to whole units. With 2448-byte units, 270960 bytes become 269280,
    // which is 110 units or 13.75 hunks of 19584, so the last hunk is partly filled.
    data.resize(data.size() - data.size() % c.unitBytes);
    test::writeFile(dir / "in.raw", data);
    std::string out;
    // Stops the test on failure, with chdman's output as the message, since there would be no file
    // to open.
    ASSERT_EQ(runChdman("createraw -i " + (dir / "in.raw").string() + " -o " + (dir / "out.chd").string() + " -hs " +
                            std::to_string(c.hunkBytes) + " -us " + std::to_string(c.unitBytes) + " -c " + c.codecs,
                        &out),
              0)
        << out;

    ChdReader chd(dir / "out.chd");
    EXPECT_EQ(chd.info().version, 5u);
    EXPECT_EQ(chd.info().logicalBytes, data.size());
    EXPECT_EQ(chd.info().hunkBytes, c.hunkBytes);
    if (chd.info().compressed) { // chdman leaves the SHA-1s of uncompressed files zero
        EXPECT_EQ(chd.info().rawSha1, Sha1Hasher::of(data.data(), data.size()));
    }
    // The bytes and their order must not depend on how many threads decode the hunks.
    for (unsigned threads : {1u, 3u})
        EXPECT_EQ(test::readChd(chd, threads), data) << threads << " threads";
    // The range has no alignment to hunks or units. With 4096-byte hunks, bytes 12345 to 17344
    // start 57 bytes into hunk 3 and end in hunk 4, so the read joins two partial hunks; with
    // 19584 it stays inside hunk 0.
    std::vector<uint8_t> middle(5000);
    chd.readBytes(12345, middle);
    EXPECT_TRUE(std::equal(middle.begin(), middle.end(), data.begin() + 12345));
}

INSTANTIATE_TEST_SUITE_P(Codecs, ChdmanRaw,
                         ::testing::Values(RawCase{"all", "lzma,zlib,huff,flac", 4096, 2048},
                                           RawCase{"lzma", "lzma", 4096, 2048}, RawCase{"zlib", "zlib", 8192, 512},
                                           RawCase{"huff", "huff", 4096, 512}, RawCase{"flac", "flac", 19584, 2448},
                                           RawCase{"none", "none", 4096, 2048},
                                           RawCase{"big_hunks", "lzma,zlib,huff,flac", 16384, 4096}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessaly
