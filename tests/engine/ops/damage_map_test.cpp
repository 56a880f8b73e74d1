// A CHD whose hunks fail their checks: hash reads every hunk and says, per track, which time ranges are lost;
// extract refuses it, or with the salvage flag writes exactly the intact tracks' files.
#include "../support/damaged_chd.h"
#include "../support/disc_fixture.h"
#include "../support/test_files.h"
#include "container/chd_header.h"
#include "ops/engine_api.h"
#include "ops/summary_lines.h"
#include "util/byte_order.h"

#include "tessaly_ffi.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <set>

namespace tessaly {
namespace {

using fixture::readFile;
using fixture::TempDir;
using fixture::writeFile;
using nlohmann::json;

using fixture::DamagedChd;

json hashOf(const std::filesystem::path& chd) {
    return json::parse(EngineApi::hash(chd.c_str(), "sha1,crc32"));
}

struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    unsigned hunks;
    json ranges1, ranges2; // the damaged ranges of track 1 (data) and track 2 (audio)
    std::vector<std::string> lines;
};

// The disc: 200 data frames then 300 audio frames, 8 frames (one 19,584-byte hunk) at a time: 63 hunks, track 2
// from hunk 25 on. Times are within each track, 75 frames a second.
TEST(DamageMap, GivesTheExactRangesOfEachDamagedTrack) {
    TempDir dir("damage-map");
    const auto disc = fixture::DiscFixture::dataAndAudio(dir.path(), "game");
    ASSERT_TRUE(json::parse(EngineApi::compress(disc.sheet.c_str(), "", "cdzl", 0, 0, 0))["success"]);
    const std::vector<uint8_t> good = readFile(dir / "game.chd");
    const json whole = hashOf(dir / "game.chd");
    ASSERT_TRUE(whole["success"]) << whole.dump();
    const json none = json::array();
    const Case cases[] = {
        {"data_hunk",
         [](auto& f) { DamagedChd::damageHunks(f, {3}); },
         1,
         {{{"start", "00:00:24"}, {"end", "00:00:32"}, {"hunks", 1}}},
         none,
         {"Track 1 (MODE1/2352): damaged at 00:00:24\u201300:00:32 (1 hunk)", "Intact: track 2"}},
        {"audio_hunks",
         [](auto& f) {
             DamagedChd::damageHunks(f, {30, 31, 60});
         },
         3,
         none,
         {{{"start", "00:00:40"}, {"end", "00:00:56"}, {"hunks", 2}},
          {{"start", "00:03:55"}, {"end", "00:03:63"}, {"hunks", 1}}},
         {"Track 2 (AUDIO): damaged at 00:00:40\u201300:00:56 (2 hunks), 00:03:55\u201300:03:63 (1 hunk)",
          "Intact: track 1"}},
        // The last hunk is half past the end of the data.
        {"both_tracks",
         [](auto& f) {
             DamagedChd::damageHunks(f, {0, 24, 25, 62});
         },
         4,
         {{{"start", "00:00:00"}, {"end", "00:00:08"}, {"hunks", 1}},
          {{"start", "00:02:42"}, {"end", "00:02:50"}, {"hunks", 1}}},
         {{{"start", "00:00:00"}, {"end", "00:00:08"}, {"hunks", 1}},
          {{"start", "00:03:71"}, {"end", "00:04:00"}, {"hunks", 1}}},
         {"Track 1 (MODE1/2352): damaged at 00:00:00\u201300:00:08 (1 hunk), 00:02:42\u201300:02:50 (1 hunk)",
          "Track 2 (AUDIO): damaged at 00:00:00\u201300:00:08 (1 hunk), 00:03:71\u201300:04:00 (1 hunk)",
          "No track is intact"}},
        {"map_entry",
         [](auto& f) { DamagedChd::damageMapEntry(f, 40); },
         1,
         none,
         {{{"start", "00:01:45"}, {"end", "00:01:53"}, {"hunks", 1}}},
         {"Track 2 (AUDIO): damaged at 00:01:45\u201300:01:53 (1 hunk)", "Intact: track 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        const auto chd = dir / (std::string(c.name) + ".chd");
        writeFile(chd, bytes);
        const json record = hashOf(chd);
        EXPECT_FALSE(record["success"]);
        EXPECT_EQ(record.value("error", ""), std::string(c.name) + ".chd: The CHD is damaged: " +
                                                 std::to_string(c.hunks) + " of 63 hunks fail their checks");
        const json& damage = record["damage"];
        EXPECT_EQ(damage["hunks"], c.hunks);
        EXPECT_EQ(damage["total_hunks"], 63);
        EXPECT_EQ(damage["tracks"][0]["ranges"], c.ranges1);
        EXPECT_EQ(damage["tracks"][1]["ranges"], c.ranges2);
        EXPECT_EQ(damage["lines"], json(c.lines));
        const json* ranges[] = {&c.ranges1, &c.ranges2};
        for (size_t track = 0; track < 2; ++track) {
            const bool intact = ranges[track]->empty();
            EXPECT_EQ(damage["tracks"][track]["intact"], intact);
            // Intact tracks keep their digests; damaged ones say so instead.
            for (const char* algorithm : {"sha1", "crc32"})
                EXPECT_EQ(record["tracks"][track][algorithm],
                          intact ? whole["tracks"][track][algorithm] : json("damaged"));
        }
    }
}

// Anything but a CD is one track whose ranges are bytes of the image.
TEST(DamageMap, GivesByteRangesOfAnImage) {
    TempDir dir("damage-image");
    const auto iso = fixture::DiscFixture::iso(dir.path());
    ASSERT_TRUE(json::parse(EngineApi::compress(iso.c_str(), "", "", 0, 0, 0))["success"]);
    std::vector<uint8_t> bytes = readFile(dir / "dvd.chd");
    const ChdHeader header = ChdHeader::parse(bytes.data(), ChdHeader::V5Bytes, bytes.size());
    // The first and the last hunk stored on their own that no other hunk copies (a copy of a damaged hunk is
    // damaged too: the system area's zeros are copies of one hunk).
    const DamagedChd::StoredMap map = DamagedChd::mapOf(bytes);
    std::set<uint64_t> copied;
    for (const MapEntry& entry : map.entries)
        if (entry.storage() == HunkStorage::Self)
            copied.insert(entry.offset);
    std::vector<uint32_t> stored;
    for (uint32_t hunk = 0; hunk < header.hunkCount; ++hunk)
        if (unsigned(map.entries[hunk].storage()) < 5u && !copied.count(hunk))
            stored.push_back(hunk);
    ASSERT_GT(stored.size(), 2u);
    const uint32_t first = stored.front(), last = stored.back();
    DamagedChd::damageHunks(bytes, {first, last});
    writeFile(dir / "dvd.chd", bytes);
    const json record = hashOf(dir / "dvd.chd");
    EXPECT_FALSE(record["success"]);
    const uint64_t h = header.hunkBytes;
    const uint64_t end = std::min<uint64_t>((last + 1) * h, header.logicalBytes);
    const json ranges = {{{"start", first * h}, {"end", (first + 1) * h}, {"hunks", 1}},
                         {{"start", last * h}, {"end", end}, {"hunks", 1}}};
    EXPECT_EQ(record["damage"]["tracks"],
              json::array({{{"track", 1}, {"type", "DVD"}, {"intact", false}, {"ranges", ranges}}}));
    const auto grouped = [](uint64_t n) {
        return SummaryLines::grouped(n);
    };
    EXPECT_EQ(record["damage"]["lines"], json::array({"Track 1 (DVD): damaged at bytes " + grouped(first * h) +
                                                      "\u2013" + grouped((first + 1) * h) + " (1 hunk), " +
                                                      grouped(last * h) + "\u2013" + grouped(end) + " (1 hunk)"}));
    EXPECT_EQ(record["tracks"][0]["sha1"], "damaged");
    TempDir out("damage-image-out");
    const json extracted =
        json::parse(EngineApi::extract((dir / "dvd.chd").c_str(), out.path().c_str(), TESSALY_EXTRACT_SALVAGE, 0));
    EXPECT_EQ(extracted["left_out"], json({1}));
    EXPECT_TRUE(out.list().empty());
}

// Every hunk passes its CRC but the data does not match the stored SHA-1 (here the stored SHA-1 itself was
// changed; a CRC-16 can also miss a change): no hunk can be blamed, no track is known intact, and the tracks keep
// the digests of what the file holds, for a disc database to judge.
TEST(DamageMap, DataSha1FailureWithoutAHunkToBlame) {
    TempDir dir("damage-unplaced");
    const auto disc = fixture::DiscFixture::dataAndAudio(dir.path(), "game");
    ASSERT_TRUE(json::parse(EngineApi::compress(disc.sheet.c_str(), "", "cdzl", 0, 0, 0))["success"]);
    const json whole = hashOf(dir / "game.chd");
    const auto chd = dir / "unplaced" / "game.chd";
    std::filesystem::create_directory(dir / "unplaced");
    std::vector<uint8_t> bytes = readFile(dir / "game.chd");
    bytes.at(64) ^= 1; // the first byte of the stored data SHA-1
    writeFile(chd, bytes);
    const json record = hashOf(chd);
    EXPECT_FALSE(record["success"]);
    EXPECT_EQ(record.value("error", ""),
              "game.chd: The CHD is damaged: its data does not match its SHA-1, though every hunk passes its own "
              "check");
    EXPECT_EQ(record["damage"]["hunks"], 0);
    EXPECT_EQ(record["damage"]["placed"], false);
    for (const json& track : record["damage"]["tracks"]) {
        EXPECT_EQ(track["intact"], false);
        EXPECT_TRUE(track["ranges"].empty());
    }
    EXPECT_EQ(record["tracks"], whole["tracks"]);
    // Salvage finds no track it may write.
    TempDir out("damage-unplaced-out");
    const json extracted = json::parse(EngineApi::extract(
        chd.c_str(), out.path().c_str(), TESSALY_EXTRACT_SPLIT | TESSALY_EXTRACT_SALVAGE, TESSALY_CUE_CHDMAN));
    EXPECT_FALSE(extracted["success"]);
    EXPECT_EQ(extracted["left_out"], json({1, 2}));
    EXPECT_TRUE(out.list().empty());
}

// Salvage writes exactly the intact tracks' files, as an extract of the whole CHD writes them, and no sheet;
// without the flag nothing is written; a file shared by all tracks is left out with any of them.
TEST(DamageMap, SalvageWritesExactlyTheIntactTracks) {
    TempDir dir("damage-salvage");
    const auto disc = fixture::DiscFixture::dataAndAudio(dir.path(), "game");
    ASSERT_TRUE(json::parse(EngineApi::compress(disc.sheet.c_str(), "", "cdzl", 0, 0, 0))["success"]);
    TempDir whole("damage-salvage-whole");
    ASSERT_TRUE(json::parse(EngineApi::extract((dir / "game.chd").c_str(), whole.path().c_str(), 1, 0))["success"]);
    std::vector<uint8_t> bytes = readFile(dir / "game.chd");
    DamagedChd::damageHunks(bytes, {30});
    const auto chd = dir / "bad" / "game.chd";
    std::filesystem::create_directory(dir / "bad");
    writeFile(chd, bytes);

    struct Flags {
        int32_t flags;
        std::vector<std::string> written;
        json leftOut;
    };
    const Flags cases[] = {
        {TESSALY_EXTRACT_SPLIT, {}, nullptr},
        {TESSALY_EXTRACT_SPLIT | TESSALY_EXTRACT_SALVAGE, {"game (Track 1).bin"}, {2}},
        {TESSALY_EXTRACT_SALVAGE, {}, {1, 2}},
    };
    for (const Flags& c : cases) {
        SCOPED_TRACE(c.flags);
        TempDir out("damage-salvage-out");
        const json record = json::parse(EngineApi::extract(chd.c_str(), out.path().c_str(), c.flags, 0));
        EXPECT_FALSE(record["success"]);
        EXPECT_EQ(out.list(), c.written);
        for (const std::string& name : c.written)
            EXPECT_EQ(readFile(out / name), readFile(whole / name)) << name;
        if (c.leftOut.is_null()) {
            EXPECT_EQ(record.value("error", ""), "game.chd: Hunk 30 is corrupt (CRC mismatch)");
            continue;
        }
        EXPECT_EQ(record["left_out"], c.leftOut);
        EXPECT_EQ(record["files"].size(), c.written.size());
        EXPECT_EQ(record["damage"]["hunks"], 1);
        EXPECT_EQ(record.value("error", ""),
                  "game.chd: The CHD is damaged: 1 of 63 hunks fail their checks; " +
                      std::string(c.written.empty() ? "nothing was written" : "left out: track 2 and the sheet"));
    }
}

} // namespace
} // namespace tessaly
