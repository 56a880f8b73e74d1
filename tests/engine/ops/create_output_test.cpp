// The bytes of CHDs we create, pinned per codec mode, so that a speed change that alters the output is seen.
// Each disc mixes what the codec choice depends on: plain and random data sectors, music and silence.
#include "../support/disc_images.h"
#include "../support/test_files.h"
#include "cd/cd_sector.h"
#include "ops/engine_api.h"
#include "ops/trial_predictor.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

namespace tessaly {
namespace {

using fixture::DiscImages;

// Mode 1 sectors of random user data (compressed files), or of plain text when `text`.
std::vector<uint8_t> uniformMode1(uint32_t lba, uint32_t frames, uint32_t seed, bool text = false) {
    std::mt19937 random(seed);
    std::vector<uint8_t> out(size_t(frames) * cdsector::SectorBytes);
    uint8_t user[2048];
    for (uint32_t f = 0; f < frames; ++f) {
        for (size_t i = 0; i < sizeof user; ++i)
            user[i] = text ? uint8_t("level sprite sound\n"[random() % 19]) : uint8_t(random());
        cdsector::buildMode1(&out[size_t(f) * cdsector::SectorBytes], lba + f, user);
    }
    return out;
}

std::filesystem::path writeDisc(const std::filesystem::path& folder) {
    auto data = DiscImages::mode1(0, 200, 11);
    const auto noise = uniformMode1(200, 120, 12);
    data.insert(data.end(), noise.begin(), noise.end());
    auto audio = DiscImages::audio(150, 13, true);
    const auto music = DiscImages::audio(260, 14);
    audio.insert(audio.end(), music.begin(), music.end());
    fixture::writeFile(folder / "disc (Track 1).bin", data);
    fixture::writeFile(folder / "disc (Track 2).bin", audio);
    fixture::writeText(folder / "disc.cue", "FILE \"disc (Track 1).bin\" BINARY\n  TRACK 01 MODE1/2352\n"
                                            "    INDEX 01 00:00:00\nFILE \"disc (Track 2).bin\" BINARY\n"
                                            "  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n");
    return folder / "disc.cue";
}

struct ModeCase {
    const char* codec;
    const char* sha1;
};

class CreateOutput : public testing::TestWithParam<ModeCase> {};

// The default and best modes skip trials the hunk's contents say cannot win (TrialPredictor). The default
// mode's files changed when that came in: random data sectors, which it used to give to LZMA alone, now go to
// Deflate, as a trial of every codec would choose, and its LZMA stops lengthening matches sooner (both
// changes keep its files within 0.1 % of the reference tool's size). Auto and explicit lists try every
// allowed codec; their files did not change.
TEST_P(CreateOutput, FileBytesMatchThePinnedDigest) {
    fixture::TempDir dir("create-output");
    const auto cue = writeDisc(dir.path());
    const auto record =
        nlohmann::json::parse(EngineApi::compress(cue.c_str(), (dir / "out").c_str(), GetParam().codec, 0, 0, 2));
    ASSERT_TRUE(record["success"].get<bool>()) << record.dump();
    const auto chd = dir / "out" / "disc.chd";
    EXPECT_EQ(fixture::sha1Hex(fixture::readFile(chd)), GetParam().sha1);
    // The installed reference tool predates Zstandard.
    if (fixture::haveChdman() && std::string(GetParam().codec) != "auto") {
        EXPECT_EQ(fixture::run("chdman verify -i " + fixture::quoted(chd)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CreateOutput,
                         testing::Values(ModeCase{"chdman", "56fa2678b91e108a18991f1d4cf65ea861ec2596"},
                                         ModeCase{"best", "c5506722d80809bb9cd2a26fe46b3124af12f71e"},
                                         ModeCase{"auto", "2561bb3d3a539f04073e56a0499685297f0a8ccf"},
                                         ModeCase{"cdlz,cdzl,cdfl", "f4d1eda69f7cb81490c5942687214b392736b211"}),
                         [](const auto& info) {
                             std::string name = info.param.codec;
                             return name.find(',') == std::string::npos ? name : std::string("list");
                         });

TEST(TrialPredictor, SkipsTrialsThatCannotWin) {
    const CodecPlan chdman = CodecPlan::resolve("chdman", MediaKind::Cd, Platform::Unknown); // cdlz,cdzl,cdfl
    const CodecPlan best = CodecPlan::resolve("best", MediaKind::Cd, Platform::Unknown);
    const CodecPlan automatic = CodecPlan::resolve("auto", MediaKind::Cd, Platform::Unknown);
    const auto frames = [](const std::vector<uint8_t>& sectors) {
        std::vector<uint8_t> out(sectors.size() / cdsector::SectorBytes * cdsector::FrameBytes, 0);
        for (size_t f = 0; f * cdsector::SectorBytes < sectors.size(); ++f)
            std::copy_n(&sectors[f * cdsector::SectorBytes], cdsector::SectorBytes, &out[f * cdsector::FrameBytes]);
        return out;
    };
    auto mixed = DiscImages::mode1(0, 4, 1);
    const auto music = DiscImages::audio(4, 2);
    mixed.insert(mixed.end(), music.begin(), music.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> hunk;
        uint32_t chdman, best, automatic;
    };
    const Case cases[] = {
        {"plain data", frames(uniformMode1(0, 8, 1, true)), 0b101, 0b101, 0b11},
        {"data with compressed stretches", frames(DiscImages::mode1(0, 8, 1)), 0b111, 0b111, 0b11},
        {"random data", frames(uniformMode1(0, 8, 2)), 0b110, 0b111, 0b11},
        {"music", frames(DiscImages::audio(8, 3)), 0b101, 0b101, 0b11},
        {"silence", frames(DiscImages::audio(8, 4, true)), 0b111, 0b111, 0b11},
        {"data and music", frames(mixed), 0b111, 0b111, 0b11},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrialPredictor(chdman)(0, c.hunk) & 0b111, c.chdman) << c.name;
        EXPECT_EQ(TrialPredictor(best)(0, c.hunk) & 0b111, c.best) << c.name;
        EXPECT_EQ(TrialPredictor(automatic)(0, c.hunk) & 0b11, c.automatic) << c.name;
    }
}

} // namespace
} // namespace tessaly
