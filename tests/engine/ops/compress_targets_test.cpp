// Each target on small generated discs: the hunk size, codecs and media kind of its row, read back from the header
// and, where the reference tool reads the codecs, checked by its info and verify.
#include "../support/chdman_info.h"
#include "../support/disc_fixture.h"
#include "../support/log_recorder.h"
#include "../support/test_files.h"
#include "codecs/fourcc.h"
#include "container/chd_reader.h"
#include "media/chd_media.h"
#include "ops/compress_target.h"
#include "ops/engine_api.h"
#include "ops/summary_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace tessaly {
namespace {

using fixture::ChdmanInfo;
using fixture::DiscFixture;
using fixture::quoted;
using fixture::TempDir;

// What one target makes of each input kind: media kind, hunk size and codecs.
struct Made {
    MediaKind kind;
    // In bytes: whole 2448-byte frames for CD and GD-ROM, whole 2048-byte sectors for DVD.
    uint32_t hunk;
    // Comma-separated names in the order of the header's codec slots, the form codecsOf produces,
    // so the order counts in the comparison.
    const char* codecs;
};

struct TargetCase {
    // Passed to the engine where a codec name could also stand, and used in the output's file name
    // and the test's name.
    const char* key;
    Made iso, cue, gdi;
};

constexpr const char* cdDefault = "cdlz,cdzl,cdfl";
constexpr const char* dvdDefault = "lzma,zlib,huff,flac";

// CD and GD-ROM hunks work out as 78336 / 2448 = 32 frames, 19584 / 2448 = 8 and 9792 / 2448 = 4.
// DVD hunks of 16384, 4096 and 2048 bytes are 8, 2 and 1 sectors. The fpga row differs in kind as
// well: its ISO becomes a CD.
const TargetCase cases[] = {
    {"pc",
     {MediaKind::Dvd, 16384, dvdDefault},
     {MediaKind::Cd, 78336, cdDefault},
     {MediaKind::GdRom, 78336, cdDefault}},
    {"chdman",
     {MediaKind::Dvd, 4096, dvdDefault},
     {MediaKind::Cd, 19584, cdDefault},
     {MediaKind::GdRom, 19584, cdDefault}},
    {"psp",
     {MediaKind::Dvd, 2048, "lzma,zlib"},
     {MediaKind::Cd, 19584, cdDefault},
     {MediaKind::GdRom, 19584, cdDefault}},
    {"ps2",
     {MediaKind::Dvd, 2048, "zstd"},
     {MediaKind::Cd, 19584, "cdzs,cdfl"},
     {MediaKind::GdRom, 19584, "cdzs,cdfl"}},
    {"ps2-android",
     {MediaKind::Dvd, 4096, "zlib"},
     {MediaKind::Cd, 19584, "cdzl,cdfl"},
     {MediaKind::GdRom, 19584, "cdzl,cdfl"}},
    {"fpga",
     {MediaKind::Cd, 9792, "cdzs,cdfl"},
     {MediaKind::Cd, 9792, "cdzs,cdfl"},
     {MediaKind::GdRom, 9792, "cdzs,cdfl"}},
    {"no-zstd",
     {MediaKind::Dvd, 4096, dvdDefault},
     {MediaKind::Cd, 19584, cdDefault},
     {MediaKind::GdRom, 19584, cdDefault}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TargetCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const TargetCase& target, std::ostream* out) {
    *out << target.key;
}

std::string codecsOf(const ChdInfo& info) {
    std::string out;
    // Unused slots hold zero and are passed over: slots of lzma, zlib, 0, 0 give "lzma,zlib",
    // without trailing commas.
    for (uint32_t codec : info.codecs)
        if (codec)
            out += (out.empty() ? "" : ",") + fourccName(codec);
    return out;
}

class CompressTargets : public ::testing::TestWithParam<TargetCase> {};

// Runs one target over all three input kinds and checks each result three ways: the record
// returned, the header read back from the file and, where possible, the reference tool.
TEST_P(CompressTargets, MakeTheirRowsHunkSizeCodecsAndMediaKind) {
    const TargetCase& target = GetParam();
    TempDir dir(std::string("target-") + target.key);
    const std::filesystem::path iso = DiscFixture::iso(dir.path());
    const std::filesystem::path cue = DiscFixture::dataAndAudio(dir.path(), "disc").sheet;
    std::filesystem::create_directories(dir / "gd");
    const std::filesystem::path gdi = DiscFixture::gdrom(dir / "gd").sheet;
    const std::vector<std::pair<std::filesystem::path, Made>> inputs = {
        {iso, target.iso}, {cue, target.cue}, {gdi, target.gdi}};
    for (const auto& [input, made] : inputs) {
        SCOPED_TRACE(input.filename().string());
        // A new recorder for each input, in place before the engine runs, so a line logged for one
        // disc cannot satisfy the check for the next.
        fixture::LogRecorder log;
        // "chdman" is the mode as well, which takes a hunk size; a target ignores it.
        const bool isChdman = std::string(target.key) == "chdman";
        // Keeps the input's extension, because the sheets share a base name: disc.cue and disc.gdi
        // would otherwise write to the same file, and the second could not be a fresh create.
        const auto output = dir / (input.filename().string() + "." + target.key + ".chd");
        // 999 is a multiple of neither 2048 nor 2448, so if a target did take it over, the hunk
        // size check below would fail.
        const auto record = nlohmann::json::parse(
            EngineApi::compress(input.c_str(), output.c_str(), target.key, isChdman ? 0 : 999, 0, 0));
        ASSERT_TRUE(record["success"]) << record.dump();
        EXPECT_EQ(record.contains("target"), !isChdman);
        if (!isChdman) {
            EXPECT_EQ(record["target"], target.key);
        }
        EXPECT_TRUE(record["verified"]);
        EXPECT_FALSE(record["skipped"]);
        EXPECT_NE(record["formatted"].get<std::string>().find("Verified: data matches the source"), std::string::npos);

        const ChdReader chd(output);
        EXPECT_EQ(chd.info().version, 5u);
        EXPECT_EQ(chd.info().hunkBytes, made.hunk);
        EXPECT_EQ(codecsOf(chd.info()), made.codecs);
        EXPECT_EQ(ChdMedia::classify(chd).kind(), made.kind);
        EXPECT_EQ(record["data_sha1"], toHex(chd.info().rawSha1));
        // Media a target is not made for get the reference defaults, with a line saying so.
        const bool defaults = made.hunk == 19584 && std::string(made.codecs) == cdDefault &&
                              std::string(target.key) != "chdman" && std::string(target.key) != "no-zstd";
        // True only for psp with the CD and the GD-ROM. The chdman and no-zstd rows hold the same
        // hunk size and codecs, but as settings of their own, so they are excluded by key and must
        // log no such line.
        EXPECT_EQ(log.contains("is not made for"), defaults);

        // "zs" occurs in both zstd and cdzs and in none of the other codec names used here, so one
        // search leaves out the ps2 and fpga outputs, whose checks end at this point.
        if (!fixture::haveChdman() || std::string(made.codecs).find("zs") != std::string::npos)
            continue;
        EXPECT_EQ(fixture::run("chdman verify -i " + quoted(output)), 0);
        EXPECT_EQ(ChdmanInfo::field(output, "Data SHA1:"), toHex(chd.info().rawSha1));
        EXPECT_EQ(ChdmanInfo::field(output, "Hunk Size:"), SummaryLines::grouped(made.hunk) + " bytes");
    }
}

// GoogleTest allows no hyphen in a test name, so ps2-android becomes ps2_android.
INSTANTIATE_TEST_SUITE_P(EveryTarget, CompressTargets, ::testing::ValuesIn(cases), [](const auto& info) {
    std::string name = info.param.key;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

TEST(CompressTargetTable, HunkSizesFollowTheirMediasRules) {
    std::vector<std::string> keys;
    for (const CompressTarget& target : CompressTarget::all()) {
        keys.push_back(target.key);
        // Compares addresses: find must return the element of the table itself, which is also why
        // the loop binds by reference.
        EXPECT_EQ(CompressTarget::find(target.key), &target);
        if (target.coversCd) {
            // Needed beside the remainder check, since 0 is a multiple of everything and would
            // pass it.
            EXPECT_GT(target.cdHunkBytes, 0u) << target.key;
            // 2448 is one CD frame with its subchannel data, 2352 + 96 bytes. A hunk may not split
            // a frame.
            EXPECT_EQ(target.cdHunkBytes % 2448, 0u) << target.key;
        }
        if (target.coversDvd) {
            EXPECT_GT(target.dvdHunkBytes, 0u) << target.key;
            EXPECT_EQ(target.dvdHunkBytes % 2048, 0u) << target.key;
        }
    }
    // Fixes the order as well as the set, so a target added to the table must be added here too.
    EXPECT_EQ(keys, (std::vector<std::string>{"pc", "chdman", "psp", "ps2", "ps2-android", "fpga", "no-zstd"}));
    EXPECT_EQ(CompressTarget::find("PS2-Android"), CompressTarget::find("ps2-android"));
    // A codec name is not a target, and the lookup says so with null.
    EXPECT_EQ(CompressTarget::find("lzma"), nullptr);
}

// The reference tool takes an ISO as a one-track CD too: the same data and track list, whatever the codecs.
TEST(CompressTargetMedia, AnIsoForFpgaIsTheCdTheReferenceToolMakesOfIt) {
    if (!fixture::haveChdman())
        GTEST_SKIP() << "chdman is not installed";
    TempDir dir("target-iso-cd");
    const std::filesystem::path iso = DiscFixture::iso(dir.path());
    ASSERT_EQ(fixture::run("chdman createcd -i " + quoted(iso) + " -o " + quoted(dir / "reference.chd")), 0);
    const auto record =
        nlohmann::json::parse(EngineApi::compress(iso.c_str(), (dir / "fpga.chd").c_str(), "fpga", 0, 0, 0));
    ASSERT_TRUE(record["success"]) << record.dump();
    const ChdReader ours(dir / "fpga.chd");
    EXPECT_EQ(toHex(ours.info().rawSha1), ChdmanInfo::field(dir / "reference.chd", "Data SHA1:"));
    // This hash covers the metadata along with the data, so it differs if the track list does,
    // even where the data hash above agrees.
    EXPECT_EQ(toHex(ours.info().sha1), ChdmanInfo::field(dir / "reference.chd", "SHA1:"));
}

TEST(CompressTargetOptions, UnknownOptionsAreNamedAndVerifyCanBeTurnedOff) {
    TempDir dir("target-options");
    const std::filesystem::path iso = DiscFixture::iso(dir.path());
    auto record = nlohmann::json::parse(
        EngineApi::compress(iso.c_str(), (dir / "a.chd").c_str(), "psp;fast=1;verify=0", 0, 0, 0));
    EXPECT_FALSE(record["success"]);
    // The message names the input and just the option that was not understood. The valid verify=0
    // after it does not save the run.
    EXPECT_EQ(record["error"], "dvd.iso: Unknown codec option \"fast=1\" (known: verify=0, parent=<file>)");
    EXPECT_FALSE(std::filesystem::exists(dir / "a.chd"));

    // The space after the semicolon is accepted. The same output name is free to use again because
    // the refused run wrote nothing.
    record = nlohmann::json::parse(EngineApi::compress(iso.c_str(), (dir / "a.chd").c_str(), "psp; verify=0", 0, 0, 0));
    ASSERT_TRUE(record["success"]) << record.dump();
    EXPECT_FALSE(record["verified"]);
    EXPECT_EQ(record["formatted"].get<std::string>().find("Verified"), std::string::npos);
    // The options are split from the key, and the psp row still decides the hunk size.
    EXPECT_EQ(ChdReader(dir / "a.chd").info().hunkBytes, 2048u);

    // A plain codec takes options as well, but it is not a target, so its record has no "target"
    // entry.
    record = nlohmann::json::parse(EngineApi::compress(iso.c_str(), (dir / "b.chd").c_str(), "zstd;verify=1", 0, 0, 0));
    ASSERT_TRUE(record["success"]) << record.dump();
    EXPECT_TRUE(record["verified"]);
    EXPECT_FALSE(record.contains("target"));
}

} // namespace
} // namespace tessaly
