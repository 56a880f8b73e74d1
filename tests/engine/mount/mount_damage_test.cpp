// A damaged CHD still mounts: a read touching a hunk that fails its check fails with EIO, every other range
// reads, and the log names the file and the damaged time range once, as Hash names it.
#include "../support/damaged_chd.h"
#include "../support/disc_fixture.h"
#include "../support/test_files.h"
#include "mount/chd_mount.h"
#include "mount/mount_log.h"
#include "ops/engine_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>

namespace tessaly {
namespace {

using fixture::TempDir;

// The disc: 200 data frames, then 300 audio frames, 8 frames to a hunk; hunk 30 holds frames 40 to 47 of track 2.
TEST(MountDamage, FailsOnlyTheReadsThatTouchTheDamagedHunk) {
    TempDir dir("mount-damage");
    const auto disc = fixture::DiscFixture::dataAndAudio(dir.path(), "game");
    ASSERT_TRUE(nlohmann::json::parse(EngineApi::compress(disc.sheet.c_str(), "", "cdzl", 0, 0, 0))["success"]);
    std::vector<uint8_t> chd = fixture::readFile(dir / "game.chd");
    fixture::DamagedChd::damageHunks(chd, {30});
    fixture::writeFile(dir / "game.chd", chd);
    const std::vector<uint8_t> source = fixture::readFile(disc.tracks[0]);
    const std::vector<uint8_t> track2(source.begin() + 200 * 2352, source.end());

    std::vector<std::string> lines;
    MountLog log([&lines](int, const std::string& line) { lines.push_back(line); });
    MountChoices choices;
    choices.splitBin = true;
    ChdMount mount({dir / "game.chd"}, choices, log);
    auto file = mount.open(mount.tree().lookup(MountTree::root, "game (Track 2).bin"));
    ASSERT_TRUE(file);
    struct Read {
        uint64_t from, to;
        bool damaged;
    };
    const std::vector<Read> reads = {
        {0, 40 * 2352, false},
        {48 * 2352, 300 * 2352, false},
        {40 * 2352, 40 * 2352 + 1, true},
        {47 * 2352 + 2351, 48 * 2352, true},
        {30 * 2352, 60 * 2352, true},
        {39 * 2352, 40 * 2352, false},
    };
    for (int pass = 0; pass < 2; ++pass)
        for (const Read& read : reads) {
            std::vector<uint8_t> bytes(read.to - read.from);
            const int64_t got = mount.read(*file, read.from, bytes);
            if (read.damaged) {
                EXPECT_EQ(got, -EIO) << read.from;
                continue;
            }
            ASSERT_EQ(got, int64_t(bytes.size())) << read.from;
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), track2.begin() + long(read.from))) << read.from;
        }
    EXPECT_EQ(lines, std::vector<std::string>{"game (Track 2).bin: Track 2 (AUDIO): damaged at "
                                              "00:00:40\u201300:00:48 (1 hunk); reads there fail"});

    // The other track's file is whole.
    auto first = mount.open(mount.tree().lookup(MountTree::root, "game (Track 1).bin"));
    std::vector<uint8_t> bytes(200 * 2352);
    ASSERT_EQ(mount.read(*first, 0, bytes), int64_t(bytes.size()));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), source.begin()));
}

} // namespace
} // namespace tessaly
