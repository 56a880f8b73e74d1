// CloneCD sets and .sbi patches in and out: each CHD compared with the reference tool's CHD of the same disc (read
// from 2,448-byte RW_RAW sectors), round trips back to the same files, and the inputs that are refused.
#include "../support/chdman_info.h"
#include "../support/clonecd_files.h"
#include "../support/log_recorder.h"
#include "../support/test_files.h"
#include "ops/callback_slots.h"
#include "ops/engine_api.h"

#include "tessaly_ffi.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>

namespace tessaly {
namespace {

using fixture::ChdmanInfo;
using fixture::CloneCdFiles;
using fixture::quoted;
using fixture::readFile;
using fixture::run;
using fixture::TempDir;
using fixture::writeFile;
using fixture::writeText;

nlohmann::json parse(const std::string& text) {
    return nlohmann::json::parse(text);
}

std::string sha1s(const std::filesystem::path& chd) {
    return ChdmanInfo::field(chd, "Data SHA1:") + " " + ChdmanInfo::field(chd, "SHA1:") + "\n" +
           ChdmanInfo::trackMetadata(chd);
}

nlohmann::json compress(const std::filesystem::path& input, const std::filesystem::path& output) {
    return parse(EngineApi::compress(input.c_str(), output.c_str(), "chdman", 0, 0, 0));
}

nlohmann::json extract(const std::filesystem::path& chd, const std::filesystem::path& folder, int flags, int style) {
    return parse(EngineApi::extract(chd.c_str(), folder.c_str(), flags, style));
}

class CloneCd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fixture::haveChdman())
            GTEST_SKIP() << "chdman is not installed";
    }
    TempDir dir{"clonecd"};
};

TEST_F(CloneCd, SetWithSubGivesTheReferenceToolsRawSubchannelChd) {
    CloneCdFiles::write(dir.path(), "disc");
    CloneCdFiles::writeRawRw(dir.path(), "raw");
    ASSERT_EQ(run("chdman createcd -i " + quoted(dir / "raw.cue") + " -o " + quoted(dir / "reference.chd")), 0);
    const auto record = compress(dir / "disc.ccd", dir / "ours.chd");
    ASSERT_TRUE(record["success"]) << record.dump();
    EXPECT_EQ(sha1s(dir / "ours.chd"), sha1s(dir / "reference.chd"));
    EXPECT_NE(ChdmanInfo::trackMetadata(dir / "ours.chd").find("SUBTYPE:RW_RAW"), std::string::npos);
    EXPECT_EQ(run("chdman verify -i " + quoted(dir / "ours.chd")), 0);

    // A .ccd silent about the pregap: the .sub's Q channel places it.
    TempDir silent("clonecd-silent");
    CloneCdFiles::write(silent.path(), "disc", true, false);
    ASSERT_TRUE(compress(silent / "disc.ccd", silent / "ours.chd")["success"]);
    EXPECT_EQ(sha1s(silent / "ours.chd"), sha1s(dir / "reference.chd"));

    // Read shows the subchannel; hash digests stay over the main channel.
    const std::string summary = parse(EngineApi::read((dir / "ours.chd").c_str()))["formatted"];
    EXPECT_NE(summary.find("subcode RW_RAW"), std::string::npos) << summary;
    const auto img = CloneCdFiles::img();
    const auto hashed = parse(EngineApi::hash((dir / "ours.chd").c_str(), "sha1"));
    EXPECT_EQ(hashed["tracks"][0]["sha1"],
              fixture::sha1Hex(std::vector<uint8_t>(img.begin(), img.begin() + CloneCdFiles::dataFrames * 2352)));
}

TEST_F(CloneCd, SetWithoutSubEqualsItsCueSheet) {
    for (const bool emptySub : {false, true}) {
        TempDir set("clonecd-nosub");
        CloneCdFiles::write(set.path(), "disc", false);
        if (emptySub)
            writeFile(set / "disc.sub", {});
        writeText(set / "disc.cue", CloneCdFiles::cue("disc.img"));
        ASSERT_EQ(run("chdman createcd -i " + quoted(set / "disc.cue") + " -o " + quoted(set / "reference.chd")), 0);
        ASSERT_TRUE(compress(set / "disc.ccd", set / "ours.chd")["success"]);
        EXPECT_EQ(sha1s(set / "ours.chd"), sha1s(set / "reference.chd")) << emptySub;
    }
}

TEST_F(CloneCd, ExtractGivesTheSameImgAndSub) {
    CloneCdFiles::write(dir.path(), "disc");
    ASSERT_TRUE(compress(dir / "disc.ccd", dir / "disc.chd")["success"]);

    TempDir set("clonecd-set");
    const auto record = extract(dir / "disc.chd", set.path(), 0, TESSALY_CUE_CLONECD);
    ASSERT_TRUE(record["success"]) << record.dump();
    EXPECT_EQ(set.list(), (std::vector<std::string>{"disc.ccd", "disc.img", "disc.sub"}));
    EXPECT_EQ(record["files"].size(), 3u);
    EXPECT_EQ(readFile(set / "disc.img"), CloneCdFiles::img());
    EXPECT_EQ(readFile(set / "disc.sub"), CloneCdFiles::sub());
    // The written set reads back to the same CHD.
    ASSERT_TRUE(compress(set / "disc.ccd", set / "again.chd")["success"]);
    EXPECT_EQ(sha1s(set / "again.chd"), sha1s(dir / "disc.chd"));

    // CUE/BIN, split, with the .sub beside and the protected sector as a .sbi.
    TempDir cue("clonecd-cue");
    const auto split = extract(dir / "disc.chd", cue.path(), TESSALY_EXTRACT_SPLIT | TESSALY_EXTRACT_SBI, 1);
    ASSERT_TRUE(split["success"]) << split.dump();
    EXPECT_EQ(cue.list(), (std::vector<std::string>{"disc (Track 1).bin", "disc (Track 2).bin", "disc.cue", "disc.sbi",
                                                    "disc.sub"}));
    EXPECT_EQ(readFile(cue / "disc.sub"), CloneCdFiles::sub());
    const auto sub = CloneCdFiles::sub();
    std::vector<uint8_t> sbi = {'S', 'B', 'I', 0, 0x00, 0x03, 0x45, 1}; // sector 120 = 00:03:45
    sbi.insert(sbi.end(), sub.begin() + CloneCdFiles::protectedSector * 96 + 12,
               sub.begin() + CloneCdFiles::protectedSector * 96 + 22);
    EXPECT_EQ(readFile(cue / "disc.sbi"), sbi);
}

TEST_F(CloneCd, ReferenceToolsSubchannelChdExtractsToTheSub) {
    CloneCdFiles::writeRawRw(dir.path(), "raw");
    ASSERT_EQ(run("chdman createcd -i " + quoted(dir / "raw.cue") + " -o " + quoted(dir / "raw.chd")), 0);
    TempDir out("clonecd-ref-out");
    const auto record = extract(dir / "raw.chd", out.path(), 0, 0);
    ASSERT_TRUE(record["success"]) << record.dump();
    EXPECT_EQ(readFile(out / "raw.bin"), CloneCdFiles::img());
    EXPECT_EQ(readFile(out / "raw.sub"), CloneCdFiles::sub());
}

TEST_F(CloneCd, SbiBesideACueIsApplied) {
    writeFile(dir / "psx.bin", CloneCdFiles::img());
    writeText(dir / "psx.cue", CloneCdFiles::cue("psx.bin"));
    ASSERT_TRUE(compress(dir / "psx.cue", dir / "plain.chd")["success"]);
    const auto sub = CloneCdFiles::sub();
    std::vector<uint8_t> sbi = {'S', 'B', 'I', 0, 0x00, 0x03, 0x45, 1};
    sbi.insert(sbi.end(), sub.begin() + CloneCdFiles::protectedSector * 96 + 12,
               sub.begin() + CloneCdFiles::protectedSector * 96 + 22);
    writeFile(dir / "psx.sbi", sbi);

    fixture::LogRecorder log;
    const auto record = compress(dir / "psx.cue", dir / "patched.chd");
    ASSERT_TRUE(record["success"]) << record.dump();
    EXPECT_TRUE(log.contains("Applied \"psx.sbi\": 1 sector of the Q subchannel patched")) << "log";
    EXPECT_NE(ChdmanInfo::field(dir / "patched.chd", "Data SHA1:"), ChdmanInfo::field(dir / "plain.chd", "Data SHA1:"));
    EXPECT_EQ(run("chdman verify -i " + quoted(dir / "patched.chd")), 0);

    TempDir out("clonecd-sbi-out");
    const auto extracted = extract(dir / "patched.chd", out.path(), TESSALY_EXTRACT_SBI, 0);
    ASSERT_TRUE(extracted["success"]) << extracted.dump();
    EXPECT_EQ(readFile(out / "patched.bin"), CloneCdFiles::img());
    EXPECT_EQ(readFile(out / "patched.sbi"), sbi);
    // The generated subchannel is the pressed disc's, with the protected sector as the .sbi says.
    const auto written = readFile(out / "patched.sub");
    ASSERT_EQ(written.size(), sub.size());
    for (uint32_t s = 0; s < CloneCdFiles::sectors; ++s)
        ASSERT_TRUE(std::equal(sub.begin() + s * 96, sub.begin() + s * 96 + 22, written.begin() + s * 96)) << s;

    // A .sbi named like the data track file serves a sheet of another name.
    writeText(dir / "other.cue", CloneCdFiles::cue("psx.bin"));
    log.clear();
    ASSERT_TRUE(compress(dir / "other.cue", dir / "other.chd")["success"]);
    EXPECT_TRUE(log.contains("Applied \"psx.sbi\"")) << "log";
    EXPECT_EQ(ChdmanInfo::field(dir / "other.chd", "Data SHA1:"), ChdmanInfo::field(dir / "patched.chd", "Data SHA1:"));
}

struct Broken {
    const char* name;
    std::function<void(const TempDir&)> damage;
    const char* error;
};

TEST_F(CloneCd, RefusalsNameTheFileAndTheReason) {
    const std::string ccd = CloneCdFiles::ccd();
    const auto replace = [&](const std::string& from, const std::string& to) {
        std::string text = ccd;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::vector<Broken> cases = {
        {"no img", [](const TempDir& d) { std::filesystem::remove(d / "disc.img"); },
         "disc.ccd: \"disc.img\" is missing: a CloneCD set keeps its sectors there"},
        {"short sub", [](const TempDir& d) { writeFile(d / "disc.sub", std::vector<uint8_t>(960)); },
         "disc.ccd: \"disc.sub\" holds 960 bytes, not the 57600 (96 per sector) that the 600 sectors of the image "
         "need"},
        {"bad point", [&](const TempDir& d) { writeText(d / "disc.ccd", replace("Point=0x02", "Point=0x2000")); },
         "disc.ccd: line 73: [Entry 4]: Point=0x2000 is not a number from 0 to 255"},
        {"point twice", [&](const TempDir& d) { writeText(d / "disc.ccd", replace("Point=0x02", "Point=0x01")); },
         "disc.ccd: line 71: [Entry 4] gives Point=0x01 of session 1 again, as [Entry 3] on line 56 does"},
        {"two signs", [&](const TempDir& d) { writeText(d / "disc.ccd", replace("PLBA=600", "PLBA=--600")); },
         "disc.ccd: line 55: [Entry 2]: PLBA=--600 is not a number from -150 to 4500000"},
        {"most negative",
         [&](const TempDir& d) { writeText(d / "disc.ccd", replace("PLBA=600", "PLBA=--9223372036854775808")); },
         "disc.ccd: line 55: [Entry 2]: PLBA=--9223372036854775808 is not a number from -150 to 4500000"},
        {"track past img", [&](const TempDir& d) { writeText(d / "disc.ccd", replace("INDEX 1=350", "INDEX 1=9000")); },
         "disc.ccd: \"disc.img\" holds 600 sectors, but track 2 starts at sector 9000"},
        {"short img", [&](const TempDir& d) { writeText(d / "disc.ccd", replace("PLBA=600", "PLBA=700")); },
         "disc.ccd: \"disc.img\" holds 600 sectors, fewer than the 700 the .ccd's lead-out says"},
        {"scrambled",
         [&](const TempDir& d) {
             writeText(d / "disc.ccd", replace("DataTracksScrambled=0", "DataTracksScrambled=1"));
         },
         "disc.ccd: the set's data tracks are stored scrambled (DataTracksScrambled=1)"},
        {"sessions", [&](const TempDir& d) { writeText(d / "disc.ccd", replace("Sessions=1", "Sessions=2")); },
         "disc.ccd: the set holds 2 sessions; multi-session CloneCD images cannot be read"},
        {"gap in tracks",
         [&](const TempDir& d) {
             std::string text = replace("[TRACK 2]", "[TRACK 3]");
             text.replace(text.find("Point=0x02"), 10, "Point=0x03");
             writeText(d / "disc.ccd", text);
         },
         "disc.ccd: the .ccd lists track 3 after track 1: the tracks between are missing"},
        {"pregap inside previous track",
         [&](const TempDir& d) { writeText(d / "disc.ccd", replace("INDEX 0=200", "INDEX 0=0")); },
         "disc.ccd: the .ccd places track 2's pregap inside track 1"},
        {"bad sbi",
         [](const TempDir& d) {
             std::filesystem::remove(d / "disc.sub");
             writeFile(d / "disc.sbi", {'S', 'B', 'I', 0, 0x00, 0x03, 0x45, 7});
         },
         "disc.ccd: \"disc.sbi\": the .sbi file holds record type 7 (known: 1, 2, 3) at byte 7"},
        {"huge sbi",
         [](const TempDir& d) {
             std::filesystem::remove(d / "disc.sub");
             std::vector<uint8_t> big(2 << 20);
             std::copy_n("SBI", 4, big.begin());
             writeFile(d / "disc.sbi", big);
         },
         "disc.ccd: \"disc.sbi\": the .sbi file is far larger than a subchannel patch file"},
        {"huge ccd", [&](const TempDir& d) { writeText(d / "disc.ccd", ccd + std::string(2 << 20, ';')); },
         "disc.ccd: far too large for a sheet"},
        {"sbi for another disc",
         [](const TempDir& d) {
             std::filesystem::remove(d / "disc.sub");
             writeFile(d / "disc.sbi", {'S', 'B', 'I', 0, 0x03, 0x08, 0x05, 3, 0, 0, 0});
         },
         "disc.ccd: \"disc.sbi\" patches sector 03:08:05, which this disc does not have"},
    };
    for (const Broken& c : cases) {
        TempDir set("clonecd-broken");
        CloneCdFiles::write(set.path(), "disc");
        c.damage(set);
        const auto before = set.list();
        const auto record = compress(set / "disc.ccd", set.path());
        EXPECT_FALSE(record["success"]) << c.name;
        const std::string error = record.value("error", "");
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << ": " << error;
        EXPECT_EQ(set.list(), before) << c.name;
    }
}

std::atomic<bool> cancelled{false};
int32_t cancelHalfway(uint64_t done, uint64_t total) {
    if (total && done * 2 >= total && !cancelled.exchange(true))
        CallbackSlots::cancelAll();
    return 1;
}

TEST_F(CloneCd, CancelLeavesNothing) {
    CloneCdFiles::write(dir.path(), "disc");
    TempDir out("clonecd-cancel");
    cancelled = false;
    CallbackSlots::setProgress(cancelHalfway);
    const auto record = parse(EngineApi::compress((dir / "disc.ccd").c_str(), out.path().c_str(), "chdman", 0, 0, 1));
    CallbackSlots::setProgress(nullptr);
    EXPECT_EQ(record["error"], "Cancelled") << record.dump();
    EXPECT_TRUE(out.list().empty());
}

} // namespace
} // namespace tessaly
