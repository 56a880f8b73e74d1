// A sheet finds its tracks as users' folders hold them: by the name's bytes, else by the same text in another
// encoding (sheets written on Windows, names converted by whatever copied them, or not).
#include "../support/disc_images.h"
#include "../support/test_files.h"
#include "ops/engine_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaly {
namespace {

using fixture::DiscImages;
using fixture::TempDir;
using fixture::writeFile;
using fixture::writeText;

struct NameCase {
    const char* name;
    std::string inSheet; // the track's name as the sheet's bytes hold it
    std::string onDisk;  // the track file's name as the folder holds it
};

const std::string utf8Cafe = "Caf\xC3\xA9 (Track 1).bin";
const std::string latin1Cafe = "Caf\xE9 (Track 1).bin";
const std::string utf8Game = "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.bin"; // ゲーム
const std::string shiftJisGame = "\x83\x51\x81\x5B\x83\x80.bin";         // the same in code page 932
const std::string utf8Dash = "Game \xE2\x80\x93 Disc 1.bin";             // an en dash
const std::string cp1252Dash = "Game \x96 Disc 1.bin";

class TrackNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(TrackNames, TheTrackIsFoundByItsBytesOrItsText) {
    const NameCase& c = GetParam();
    TempDir dir(std::string("track-names-") + c.name);
    writeFile(dir / c.onDisk, DiscImages::mode1(0, 200, 1));
    writeText(dir / "Game.cue", "FILE \"" + c.inSheet + "\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    const auto record = nlohmann::json::parse(
        EngineApi::compress((dir / "Game.cue").c_str(), (dir / "Game.chd").c_str(), "chdman", 0, 0, 0));
    ASSERT_TRUE(record["success"]) << record.dump();
    // Records carry UTF-8: a name that is not is written with replacement characters.
    const std::string expected =
        nlohmann::json((dir / c.onDisk).string()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    EXPECT_EQ(record["sources"][1].dump(), expected);
}

INSTANTIATE_TEST_SUITE_P(Encodings, TrackNames,
                         ::testing::Values(NameCase{"same_utf8_bytes", utf8Cafe, utf8Cafe},
                                           NameCase{"same_latin1_bytes", latin1Cafe, latin1Cafe},
                                           NameCase{"windows1252_sheet_utf8_name", latin1Cafe, utf8Cafe},
                                           NameCase{"utf8_sheet_latin1_name", utf8Cafe, latin1Cafe},
                                           NameCase{"windows1252_punctuation", cp1252Dash, utf8Dash},
                                           NameCase{"shift_jis_sheet_utf8_name", shiftJisGame, utf8Game},
                                           NameCase{"utf8_sheet_shift_jis_name", utf8Game, shiftJisGame}),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// Bytes come first: of two files whose names read alike, the one the sheet names byte for byte is read.
TEST(TrackNames, TheExactBytesWinOverTheSameText) {
    TempDir dir("track-names-exact");
    writeFile(dir / utf8Cafe, DiscImages::mode1(0, 200, 1));
    writeFile(dir / latin1Cafe, DiscImages::mode1(0, 200, 2));
    writeText(dir / "Game.cue", "FILE \"" + latin1Cafe + "\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    const auto record = nlohmann::json::parse(
        EngineApi::compress((dir / "Game.cue").c_str(), (dir / "Game.chd").c_str(), "chdman", 0, 0, 0));
    ASSERT_TRUE(record["success"]) << record.dump();
    EXPECT_NE(record["sources"][1].get<std::string>().find("\xEF\xBF\xBD"), std::string::npos)
        << "the Latin-1 name, written with a replacement character: " << record["sources"].dump();
}

TEST(TrackNames, ANameThatReadsAsNoEntryIsMissing) {
    TempDir dir("track-names-missing");
    writeFile(dir / "Cafe (Track 1).bin", DiscImages::mode1(0, 200, 1));
    writeText(dir / "Game.cue", "FILE \"" + latin1Cafe + "\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    const auto record = nlohmann::json::parse(
        EngineApi::compress((dir / "Game.cue").c_str(), (dir / "Game.chd").c_str(), "chdman", 0, 0, 0));
    EXPECT_FALSE(record["success"]);
    EXPECT_NE(record["error"].get<std::string>().find("is missing"), std::string::npos) << record.dump();
}

} // namespace
} // namespace tessaly
