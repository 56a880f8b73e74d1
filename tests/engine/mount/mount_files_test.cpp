// A mount's files, read without FUSE: the same names and bytes as Extract writes with the same choices, in one
// read or many small ones at any offset, plus the ISO view of a CD's MODE1 data track.
#include "../support/clonecd_files.h"
#include "../support/mount_fixtures.h"
#include "../support/test_files.h"
#include "mount/chd_mount.h"
#include "mount/file_view.h"
#include "mount/mount_log.h"
#include "ops/engine_api.h"

#include "tessaly_ffi.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

namespace tessaly {
namespace {

using fixture::MountFixtures;
using fixture::readFile;
using fixture::TempDir;

// Extracts a CHD into a temporary folder, mounts the same CHD with the same choices, and requires
// the mount to list the same names and to read back the same bytes. The parameterized test runs
// once per Case and checks the extracted names first, because it then opens those files to compare
// with. Log lines are gathered through a callback and must stay empty there. The ISO view of a CD
// has no extracted counterpart, so a separate test builds its bytes from the source image.
struct Case {
    const char* chd;
    bool splitBin;
    CueStyle style;
    std::vector<std::string> files; // what extract writes, sorted
    const char* iso;                // the extra view, or null
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.chd << (c.splitBin ? " split" : " single") << " style " << int(c.style);
}

// Reads front to back in steps of `piece`, the last cut to what is left: 10,000 bytes by 7,777
// take reads of 7,777 and 2,223. A short read is recorded as a failure and the loop goes on, so
// the caller's comparison still runs.
std::vector<uint8_t> readAll(ChdMount& mount, uint64_t number, size_t piece) {
    std::unique_ptr<ChdMount::OpenFile> file = mount.open(number);
    std::vector<uint8_t> bytes(file->node.file->size());
    for (size_t at = 0; at < bytes.size(); at += piece) {
        const size_t n = std::min(piece, bytes.size() - at);
        EXPECT_EQ(mount.read(*file, at, {bytes.data() + at, n}), int64_t(n));
    }
    return bytes;
}

// Names come in the order the node holds its children and are not sorted here, so the checks
// against sorted lists also pin that order.
std::vector<std::string> namesAt(const MountTree& tree, uint64_t folder) {
    std::vector<std::string> names;
    for (const auto& [name, number] : tree.node(folder)->children)
        names.push_back(name);
    return names;
}

class MountFiles : public ::testing::TestWithParam<Case> {};

TEST_P(MountFiles, AreWhatExtractWritesByteForByte) {
    const Case& c = GetParam();
    const auto chd = MountFixtures::chd(c.chd);
    TempDir extracted("mount-extract");
    const auto record = nlohmann::json::parse(
        EngineApi::extract(chd.c_str(), extracted.path().c_str(), c.splitBin ? 1 : 0, int32_t(c.style)));
    ASSERT_TRUE(record["success"]) << record.dump();
    ASSERT_EQ(extracted.list(), c.files);

    std::vector<std::string> lines;
    MountLog log([&lines](int, const std::string& line) { lines.push_back(line); });
    ChdMount mount({chd}, {c.splitBin, c.style}, log);
    std::vector<std::string> expected = c.files;
    if (c.iso)
        expected.push_back(c.iso);
    // The extra view was appended last but belongs among the others: "cd.iso" goes between
    // "cd.cue" and "cd.sub".
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesAt(mount.tree(), MountTree::root), expected);

    // A fixed seed gives the same offsets and lengths on every run, so a failure can be repeated.
    std::mt19937_64 random(7);
    for (const std::string& name : c.files) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> want = readFile(extracted / name);
        const uint64_t number = mount.tree().lookup(MountTree::root, name);
        ASSERT_NE(number, 0u);
        EXPECT_EQ(mount.tree().node(number)->file->size(), want.size());
        // Pieces that start and end inside sectors, and the whole file in one read.
        EXPECT_TRUE(readAll(mount, number, 7777) == want);
        EXPECT_TRUE(readAll(mount, number, want.size()) == want);
        const auto file = mount.open(number);
        for (int i = 0; i < 1000; ++i) {
            const uint64_t at = random() % want.size();
            std::vector<uint8_t> got(1 + random() % 6000);
            const int64_t n = mount.read(*file, at, got);
            // A read that runs past the end is cut, not refused: 3,000 bytes asked at 9,000 of a
            // 10,000-byte file give 1,000.
            ASSERT_EQ(n, int64_t(std::min<uint64_t>(got.size(), want.size() - at)));
            ASSERT_TRUE(std::equal(got.begin(), got.begin() + n, want.begin() + long(at))) << "at " << at;
        }
        // A read starting exactly at the end gives 0 bytes, the usual end of file, and not an
        // error.
        std::vector<uint8_t> past(10);
        EXPECT_EQ(mount.read(*file, want.size(), past), 0);
    }
    EXPECT_EQ(lines, std::vector<std::string>{});
}

// A Case below takes this array as a pair of pointers, the first name and one past the last;
// another name here needs the 3 there raised too.
constexpr const char* cdSet[] = {"cd.bin", "cd.cue", "cd.sub"};

// The index in the test name keeps the three "cd" cases apart: cd0, cd1 and cd2.
INSTANTIATE_TEST_SUITE_P(
    Discs, MountFiles,
    ::testing::Values(
        Case{"cd", false, CueStyle::Chdman, {cdSet, cdSet + 3}, "cd.iso"},
        Case{"cd",
             true,
             CueStyle::RedumpCatalog,
             {"cd (Track 1).bin", "cd (Track 2).bin", "cd.cue", "cd.sub"},
             "cd.iso"},
        Case{"cd", false, CueStyle::CloneCd, {"cd.ccd", "cd.img", "cd.sub"}, "cd.iso"},
        Case{"mixed",
             true,
             CueStyle::Redump,
             {"mixed (Track 1).bin", "mixed (Track 2).bin", "mixed (Track 3).bin", "mixed (Track 4).bin", "mixed.cue"},
             "mixed.iso"},
        Case{"gdrom", false, CueStyle::Chdman, {"gdrom.gdi", "gdrom01.bin", "gdrom02.raw", "gdrom03.bin"}, nullptr},
        Case{"dvd", false, CueStyle::Chdman, {"dvd.iso"}, nullptr},
        Case{"disk", true, CueStyle::Redump, {"disk.img"}, nullptr}),
    [](const auto& info) { return std::string(info.param.chd) + std::to_string(info.index); });

// A CD whose first track is MODE1 data also shows that track's 2,048-byte user data, from INDEX 01 on: the
// ISO 9660 volume a PC disc holds.
TEST(MountIsoView, IsTheUserDataOfTheFirstTrack) {
    std::vector<std::string> lines;
    MountLog log([&lines](int, const std::string& line) { lines.push_back(line); });
    ChdMount mount({MountFixtures::chd("cd")}, {}, log);
    const uint64_t number = mount.tree().lookup(MountTree::root, "cd.iso");
    ASSERT_NE(number, 0u);
    const std::vector<uint8_t> img = fixture::CloneCdFiles::img();
    std::vector<uint8_t> want;
    // A raw MODE1 sector has 16 bytes of sync and header before its user data, so sector 1 gives
    // bytes 2,368 to 4,415 of the image.
    for (uint32_t sector = 0; sector < fixture::CloneCdFiles::dataFrames; ++sector)
        want.insert(want.end(), img.begin() + sector * 2352 + 16, img.begin() + sector * 2352 + 16 + 2048);
    EXPECT_TRUE(readAll(mount, number, 5000) == want);
}

} // namespace
} // namespace tessaly
