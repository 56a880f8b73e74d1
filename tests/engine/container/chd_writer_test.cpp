// Our writer: chdman accepts and extracts what we write, our reader reads it back, sizes stay close to chdman's.
#include <gtest/gtest.h>

#include "../test_support.h"
#include "cd/cd_sector.h"
#include "codecs/fourcc.h"
#include "container/chd_reader.h"
#include "container/chd_writer.h"
#include "util/error.h"
#include "util/null_job_control.h"
#include "util/sha1_hasher.h"

namespace tessaly {
namespace {

using test::runChdman;

// Writes CHDs from generated bytes and judges them by the result of finish(), by reading them back
// and, where chdman is installed, by its verify and extractraw. writeChd fixes the order of calls:
// options with the logical size, then metadata, then the hunks in file order, then finish(). One
// parameterised test sends the same mixed data through each codec set. The other tests expect an
// Error, for options that cannot work and for a job that is cancelled part way.
ChdWriteResult writeChd(const std::filesystem::path& path, const std::vector<uint8_t>& data, ChdWriterOptions o,
                        const std::vector<std::pair<uint32_t, std::string>>& metadata = {}) {
    NullJobControl job;
    // `o` is this function's own copy, so the size set here does not reach the caller's options.
    // It has to be set before the writer is built from them.
    o.logicalBytes = data.size();
    ChdWriter w(path, o, job);
    for (const auto& [tag, text] : metadata)
        w.addMetadata(tag, text);
    // The min keeps subspan inside the data when the last hunk is short; such a hunk is handed
    // over at its real length, without padding.
    for (size_t at = 0; at < data.size(); at += o.hunkBytes)
        w.appendHunk(std::span<const uint8_t>(data).subspan(at, std::min<size_t>(o.hunkBytes, data.size() - at)));
    return w.finish();
}

std::vector<uint8_t> mixedData() {
    std::vector<uint8_t> data = test::structuredData(200000, 11);
    const auto noise = test::randomData(30000, 12);
    const auto pcm = test::audioData(80000, 13);
    data.insert(data.end(), noise.begin(), noise.end());
    data.insert(data.end(), pcm.begin(), pcm.end());
    // The zeros run from byte 310000 to 350000, so at 4096 bytes a hunk they fill hunks 76 to 84
    // completely. Those nine are identical, which gives the writer duplicates to store as self
    // references.
    data.insert(data.end(), 40000, 0);
    data.insert(data.end(), data.begin(), data.begin() + 81920); // whole-hunk repeats
    // Worked through: 431920 bytes are cut to 430080 and 1024 added, giving 431104. That is 105
    // hunks of 4096 and a last one of 1024, still a whole number of 512-byte units.
    data.resize(data.size() - data.size() % 2048 + 1024);        // a short last hunk
    return data;
}

// An empty `codecs` asks for an uncompressed file. `chdmanCodecs` is the same choice spelled for
// chdman's -c option, and `name` becomes the test's suffix, so it must be unique.
struct WriteCase {
    const char* name;
    std::vector<uint32_t> codecs;
    const char* chdmanCodecs; // null: chdman 0.251 cannot read these
};

class WriterCodecs : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriterCodecs, RoundTripsAndChdmanAgrees) {
    const WriteCase& c = GetParam();
    const auto dir = test::scratchDir();
    const std::vector<uint8_t> data = mixedData();
    ChdWriterOptions o;
    o.codecs = c.codecs;
    o.hunkBytes = 4096;
    o.unitBytes = 512;
    o.threads = 2;
    const ChdWriteResult r =
        writeChd(dir / "ours.chd", data, o, {{makeFourcc("GDDD"), "CYLS:1,HEADS:1,SECS:1,BPS:512"}});
    // The raw SHA-1 covers exactly the logical bytes, so whatever fills up the short last hunk
    // must not be hashed.
    EXPECT_EQ(r.rawSha1, Sha1Hasher::of(data.data(), data.size()));
    if (!c.codecs.empty()) {
        EXPECT_GT(r.statistics.self, 0u);
    }

    ChdReader chd(dir / "ours.chd");
    EXPECT_EQ(chd.info().sha1, r.sha1);
    EXPECT_EQ(chd.metadata().size(), 1u);
    EXPECT_EQ(test::readChd(chd), data);

    // This returns instead of skipping, because the checks with our own reader have already run
    // and should count as a pass.
    if (!c.chdmanCodecs || !test::haveChdman())
        return;
    std::string out;
    EXPECT_EQ(runChdman("verify -i " + (dir / "ours.chd").string(), &out), 0) << out;
    ASSERT_EQ(runChdman("extractraw -i " + (dir / "ours.chd").string() + " -o " + (dir / "back.raw").string(), &out), 0)
        << out;
    EXPECT_EQ(test::readFile(dir / "back.raw"), data);

    // Same data through chdman: same raw SHA-1, and our file is no more than ~1 % larger.
    auto padded = data;
    padded.resize(padded.size() + 1024); // chdman wants whole units
    test::writeFile(dir / "in.raw", data);
    ASSERT_EQ(runChdman("createraw -i " + (dir / "in.raw").string() + " -o " + (dir / "theirs.chd").string() +
                            " -hs 4096 -us 512 -c " + c.chdmanCodecs,
                        &out),
              0)
        << out;
    ChdReader theirs(dir / "theirs.chd");
    // The comparison is limited to compressed output, as chdman leaves the SHA-1s of uncompressed
    // files zero.
    if (theirs.info().compressed) {
        EXPECT_EQ(theirs.info().rawSha1, r.rawSha1);
        const double ratio = double(r.fileBytes) / double(theirs.info().fileSize);
        std::printf("[ figures ] %s: ours %llu bytes, chdman %llu bytes, ratio %.4f\n", c.name,
                    (unsigned long long)r.fileBytes, (unsigned long long)theirs.info().fileSize, ratio);
        EXPECT_LT(ratio, 1.01);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, WriterCodecs,
    ::testing::Values(
        WriteCase{"default", {fourcc::Lzma, fourcc::Zlib, fourcc::Huff, fourcc::Flac}, "lzma,zlib,huff,flac"},
        WriteCase{"zlib", {fourcc::Zlib}, "zlib"}, WriteCase{"lzma", {fourcc::Lzma}, "lzma"},
        WriteCase{"huff", {fourcc::Huff}, "huff"}, WriteCase{"flac", {fourcc::Flac}, "flac"},
        WriteCase{"zstd", {fourcc::Zstd, fourcc::Flac}, nullptr}, WriteCase{"none", {}, "none"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChdWriter, RefusesImpossibleOptions) {
    const auto dir = test::scratchDir();
    NullJobControl job;
    struct Case {
        uint32_t hunk, unit;
        std::vector<uint32_t> codecs;
    };
    // Each row breaks one rule: a unit size of zero, a hunk that is no multiple of its unit, a 2
    // MiB hunk, five codecs where the header has four slots, a CD codec on 2048-byte units, and an
    // unknown codec tag.
    const Case cases[] = {{4096, 0, {}},
                          {4000, 2048, {}},
                          {2u << 20, 2048, {}},
                          {4096, 2048, {fourcc::Zlib, fourcc::Lzma, fourcc::Huff, fourcc::Flac, fourcc::Zstd}},
                          {4096, 2048, {fourcc::CdLzma}},
                          {4096, 2048, {makeFourcc("abcd")}}};
    for (const Case& c : cases) {
        ChdWriterOptions o;
        o.hunkBytes = c.hunk;
        o.unitBytes = c.unit;
        o.codecs = c.codecs;
        o.logicalBytes = 4096;
        EXPECT_THROW(ChdWriter(dir / "x.chd", o, job), Error);
        // A refused writer leaves nothing on disk. The path is the same for each case, so a file
        // left by one would also show in the next.
        EXPECT_FALSE(std::filesystem::exists(dir / "x.chd"));
    }
}

class CancelAfter : public NullJobControl {
public:
    // The post-increment makes the first six calls return false and the seventh and later ones
    // true. The counter is mutable because the method is const.
    bool cancelled() const override { return _calls++ > 5; }

private:
    mutable int _calls = 0;
};

TEST(ChdWriter, StopsWhenCancelled) {
    const auto dir = test::scratchDir();
    const auto data = test::structuredData(1 << 20, 5);
    CancelAfter job;
    ChdWriterOptions o;
    o.codecs = {fourcc::Lzma};
    o.hunkBytes = 4096;
    o.unitBytes = 512;
    o.logicalBytes = data.size();
    // The writer may notice the cancellation while hunks are appended or in finish(), so the whole
    // sequence sits inside the try.
    try {
        ChdWriter w(dir / "x.chd", o, job);
        for (size_t at = 0; at < data.size(); at += 4096)
            w.appendHunk(std::span<const uint8_t>(data).subspan(at, 4096));
        w.finish();
        FAIL() << "not cancelled";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Cancelled);
    }
}

} // namespace
} // namespace tessaly
