// Members read straight from archives, in the orders the create path reads them and in harder ones.
#include "../support/archive_files.h"
#include "../support/disc_images.h"
#include "../support/test_files.h"
#include "archive/disc_archive.h"
#include "archive/member_reader.h"
#include "util/error.h"
#include "util/null_job_control.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

using fixture::DiscImages;
using fixture::TempDir;

// One request to the reader. `member` is an index into the fixture's names and contents.
struct Read {
    size_t member;
    uint64_t offset;
    uint64_t bytes; // UINT64_MAX: to the member's end
};

// Packs the same three members for each test and keeps their bytes in memory, so that whatever the
// reader returns can be compared with the source.
class ArchiveMemberReaderTest : public ::testing::Test {
protected:
    // A skip here also keeps the test body from running, so no test meets a missing archiver.
    void SetUp() override {
        if (!fixture::haveArchivers())
            GTEST_SKIP() << "zip or 7z is not installed";
        // Larger than the kept head, smaller than it, and tiny.
        _contents = {DiscImages::userData(342, 61), DiscImages::userData(150, 62), {'h', 'i', '\n'}};
        for (size_t i = 0; i < _contents.size(); ++i)
            fixture::writeFile(_src / _names[i], _contents[i]);
    }

    // Packs the source folder's members into a new archive in the output folder; `options` goes to
    // the archiver, as "-0" does to store without compression.
    std::filesystem::path packed(const std::string& archive, const std::string& options = "") {
        fixture::pack(_out / archive, _src.path(), _names, options);
        return _out / archive;
    }

    // The sentinel is tested before the sum, because offset + UINT64_MAX would wrap. For example,
    // {0, 100, 1000} gives bytes 100 to 1099 of member 0.
    std::vector<uint8_t> expected(const Read& read) const {
        const auto& content = _contents[read.member];
        const uint64_t end = read.bytes == UINT64_MAX ? content.size() : read.offset + read.bytes;
        return {content.begin() + long(read.offset), content.begin() + long(end)};
    }

    TempDir _src{"reader-src"}, _out{"reader-out"};
    // Runs parallel to _contents: SetUp writes _contents[i] under _names[i], and tests use the
    // same index as the member number.
    const std::vector<std::string> _names = {"a.bin", "b.bin", "c.txt"};
    std::vector<std::vector<uint8_t>> _contents;
};

TEST_F(ArchiveMemberReaderTest, ReadsTheMembersBytesInAnyOrder) {
    struct Pattern {
        const char* what;
        std::vector<Read> reads;
        unsigned restarts;
    };
    const uint64_t sector = 2352;
    std::vector<Read> frontToBack;
    // 700416 is the size of member 0, 342 * 2048. Ten full blocks cover 655360 bytes and the last
    // read takes the remaining 45056.
    for (uint64_t at = 0; at < 700416; at += 65536)
        frontToBack.push_back({0, at, std::min<uint64_t>(65536, 700416 - at)});
    frontToBack.push_back({1, 0, UINT64_MAX});
    frontToBack.push_back({2, 0, UINT64_MAX});
    // The last value is the number of restarts expected. Going back within the kept head costs
    // none, as in the third pattern, where offset 100 is read after offset 200000. Going back for
    // bytes beyond the head costs one, and so does returning to an earlier member: 1, 0, 1
    // restarts once, since the second step to member 1 goes forward again.
    const std::vector<Pattern> patterns = {
        {"front to back", frontToBack, 0},
        {"the platform detector's look, then front to back",
         {{0, 0, sector}, {0, 16 * sector, sector}, {0, 4 * sector, sector}, {0, 600000, 2048}, {0, 0, UINT64_MAX}},
         1},
        {"across the end of the kept head", {{0, 0, 100}, {0, 200000, 200000}, {0, 100, 1000}}, 0},
        {"back to an earlier member", {{1, 0, 1000}, {0, 5000, 1000}, {1, 1000, 1000}}, 1},
        {"again after the end", {{2, 0, UINT64_MAX}, {2, 1, 2}, {0, 0, UINT64_MAX}, {0, 10, 10}, {0, 300000, 10}}, 2},
    };
    NullJobControl job;
    // The same patterns and restart counts hold for all three archives, although only the zips
    // report that they reach members directly.
    for (const auto& [archiveName, options] : std::vector<std::pair<std::string, std::string>>{
             {"deflated.zip", ""}, {"stored.zip", "-0"}, {"solid.7z", ""}}) {
        const DiscArchive archive(packed(archiveName, options), job);
        EXPECT_EQ(archive.reachesMembersDirectly(), archiveName.ends_with(".zip"));
        for (const Pattern& pattern : patterns) {
            // A new reader for each pattern, so restarts() counts that pattern alone.
            ArchiveMemberReader reader(archive, job);
            for (const Read& read : pattern.reads) {
                std::vector<uint8_t> bytes = expected(read);
                // Keeps the size but wipes the content, so a byte the reader fails to write shows
                // up as a mismatch.
                std::fill(bytes.begin(), bytes.end(), uint8_t(0xEE));
                reader.read(read.member, read.offset, bytes);
                ASSERT_TRUE(bytes == expected(read))
                    << archiveName << ", " << pattern.what << ": member " << read.member << " at " << read.offset;
            }
            reader.finish();
            EXPECT_EQ(reader.restarts(), pattern.restarts) << archiveName << ", " << pattern.what;
        }
    }
}

// With 0 bytes unread the read itself reaches the member's end; with 1000 unread, finish() has to
// get there. Either call may throw, so both stand inside the try.
TEST_F(ArchiveMemberReaderTest, DamagedDataIsFoundWhereverTheReadingStops) {
    NullJobControl job;
    const std::filesystem::path path = packed("damaged.zip", "-0");
    // Stored, so that a changed byte is caught by the checksum alone, at the member's end.
    auto bytes = fixture::readFile(path);
    // Stored, a.bin takes about 700,000 bytes, so this offset falls in its data and not in the
    // zip's own records.
    bytes[100000] ^= 0x5A;
    fixture::writeFile(path, bytes);
    const DiscArchive archive(path, job);
    for (const uint64_t unread : {uint64_t(0), uint64_t(1000)}) {
        ArchiveMemberReader reader(archive, job);
        std::vector<uint8_t> out(_contents[0].size() - unread);
        try {
            reader.read(0, 0, out);
            reader.finish();
            FAIL() << "no error with " << unread << " bytes left unread";
        } catch (const Error& error) {
            // rfind with position 0 matches only at the start, which makes this a prefix test; the
            // text after the bracket is left open.
            EXPECT_EQ(error.message().rfind("is damaged at \"a.bin\" (", 0), 0u) << error.message();
        }
    }
}

TEST_F(ArchiveMemberReaderTest, ACancelEndsAReadWithinABlock) {
    class CancelledJob : public NullJobControl {
    public:
        bool cancelled() const override { return cancel; }
        bool cancel = false;
    } job;
    // The flag is still false here and during the first read, so opening succeeds and the cancel
    // meets a reader already in use.
    const DiscArchive archive(packed("cancel.7z"), job);
    ArchiveMemberReader reader(archive, job);
    std::vector<uint8_t> out(1000);
    reader.read(0, 0, out);
    job.cancel = true;
    try {
        reader.read(1, 0, out);
        FAIL() << "not cancelled";
    } catch (const Error& error) {
        EXPECT_EQ(error.code(), ErrorCode::Cancelled);
    }
}

} // namespace
} // namespace tessaly
