// Inputs as users have them (GD-ROM sheets, WAVE and FLAC tracks, ripper layouts, sheets cut from a larger
// disc): each CHD is compared with the reference tool's CHD of the same disc.
#include "../support/audio_files.h"
#include "../support/chdman_info.h"
#include "../support/disc_images.h"
#include "../support/test_files.h"
#include "ops/engine_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaly {
namespace {

using fixture::AudioFiles;
using fixture::ChdmanInfo;
using fixture::ChdSummary;
using fixture::DiscImages;
using fixture::quoted;
using fixture::run;
using fixture::TempDir;
using fixture::writeFile;
using fixture::writeText;

// Gathers what has to agree between two CHDs of one disc: the hash of the data, the hash that also
// covers metadata, and the track list, which shows where a mismatch lies. Hunk size and codecs are
// not compared.
ChdSummary summary(const std::filesystem::path& chd) {
    return {ChdmanInfo::field(chd, "Data SHA1:"), ChdmanInfo::field(chd, "SHA1:"), ChdmanInfo::trackMetadata(chd)};
}

// Our CHD of `input`, written as `name` into `folder`. The SHA-1s do not depend on the codecs: quick ones serve.
std::filesystem::path ours(const std::filesystem::path& input, const std::filesystem::path& folder,
                           const std::string& name, const char* codec = "chdman") {
    const auto record =
        nlohmann::json::parse(EngineApi::compress(input.c_str(), (folder / name).c_str(), codec, 0, 0, 0));
    // A failure is recorded but the path is still returned, so the comparison that follows reports
    // its own mismatch too.
    EXPECT_TRUE(record["success"]) << input << " " << record.dump();
    return folder / name;
}

std::filesystem::path reference(const std::filesystem::path& sheet, const std::filesystem::path& folder,
                                const std::string& name, const std::string& codec = "") {
    // Without a codec the option is left out and the tool uses its defaults. With "zlib" the
    // command begins "chdman createcd -c zlib -i".
    EXPECT_EQ(run("chdman createcd " + (codec.empty() ? "" : "-c " + codec + " ") + "-i " + quoted(sheet) + " -o " +
                  quoted(folder / name)),
              0)
        << sheet;
    return folder / name;
}

// Turns a frame count into a sheet position, at 75 frames a second and 75 * 60 = 4500 a minute.
// For 1183 that is 0 minutes, 1183 / 75 = 15 seconds and 1183 - 1125 = 58 frames: "00:15:58".
std::string msf(uint32_t frames) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", frames / 4500, frames / 75 % 60, frames % 75);
    return text;
}

// The first argument is taken by value and extended, so the caller's own vector stays as it was,
// and nested calls hand their temporaries on without copying them.
std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class CreateInputs : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running, so the tests of this fixture need
    // no check of their own.
    void SetUp() override {
        if (!fixture::haveChdman())
            GTEST_SKIP() << "chdman is not installed";
    }
};

struct GdTrack {
    bool audio;
    // A track of 525 frames with a pregap of 225 therefore has 300 frames after INDEX 01.
    uint32_t frames;       // in the file, pregap included
    uint32_t pregapFrames; // INDEX 01 position; 0: no INDEX 00
};

struct GdCase {
    const char* name;
    std::vector<GdTrack> high; // after the single-density data and audio tracks
};

// A redump GD-ROM sheet (more layouts, checked by their metadata alone, are in the CdImageSource tests): one file per
// track, each pregap inside its file and silent as on real discs.
std::filesystem::path writeGdrom(const std::filesystem::path& folder, const GdCase& c) {
    // The single-density area is the same in each case: a data track, then an audio track whose
    // first 150 of 450 frames are pregap. The tracks of the case follow as numbers 3 and up.
    std::vector<GdTrack> tracks = {{false, 300, 0}, {true, 450, 150}};
    tracks.insert(tracks.end(), c.high.begin(), c.high.end());
    std::string sheet = "REM SINGLE-DENSITY AREA\n";
    for (size_t i = 0; i < tracks.size(); ++i) {
        const GdTrack& t = tracks[i];
        const std::string file = "gd (Track " + std::to_string(i + 1) + ").bin";
        auto bytes = t.audio ? DiscImages::audio(t.frames, uint32_t(i)) : DiscImages::mode1(0, t.frames, uint32_t(i));
        // A pregap of 150 frames clears 150 * 2352 = 352800 bytes from the start of the file, and
        // one of 0 clears nothing. Data tracks keep their generated sectors throughout.
        if (t.audio)
            std::fill(bytes.begin(), bytes.begin() + size_t(t.pregapFrames) * 2352, 0);
        writeFile(folder / file, bytes);
        // Index 2 is the first track taken from the case. The remark has to stand before that
        // track's FILE line, because it marks where the high-density area begins.
        if (i == 2)
            sheet += "REM HIGH-DENSITY AREA\n";
        sheet += "FILE \"" + file + "\" BINARY\n  TRACK " + (i < 9 ? "0" : "") + std::to_string(i + 1) +
                 (t.audio ? " AUDIO\n" : " MODE1/2352\n");
        // INDEX 00 is written only where there is a pregap. 150 frames give INDEX 00 at 00:00:00
        // and INDEX 01 at 00:02:00, while a track without one has INDEX 01 at 00:00:00 alone.
        if (t.pregapFrames > 0)
            sheet += "    INDEX 00 00:00:00\n";
        sheet += "    INDEX 01 " + msf(t.pregapFrames) + "\n";
    }
    writeText(folder / "gd.cue", sheet);
    return folder / "gd.cue";
}

TEST_F(CreateInputs, GdromSheetsMatchTheReferenceToolAndExtractWithoutHoles) {
    const GdTrack data{false, 500, 0}, music{true, 450, 150}, lastData{false, 525, 225};
    // The cases vary what follows what in the high-density area: audio after audio, data after
    // audio, and data directly after data.
    const std::vector<GdCase> cases = {
        {"data, audio, audio", {data, music, music}},
        {"data, audio, data", {data, music, lastData}},
        {"data, audio, audio, data", {data, music, music, lastData}},
        {"data, data", {data, lastData}},
    };
    for (const GdCase& c : cases) {
        TempDir dir("gd");
        const auto sheet = writeGdrom(dir.path(), c);
        const auto chd = ours(sheet, dir.path(), "ours.chd", "zlib");
        EXPECT_EQ(summary(chd), summary(reference(sheet, dir.path(), "ref.chd", "zlib"))) << c.name;
        // Only the first case goes on to the round trip. It is recognised by its address, so the
        // loop variable has to remain a reference.
        if (&c != &cases.front())
            continue;
        // Extracted to a GDI and created again, the disc is unchanged: the audio track followed by audio lost
        // no frames to a gap.
        TempDir back("gd-back");
        const auto extracted = nlohmann::json::parse(EngineApi::extract(chd.c_str(), back.path().c_str(), 1, 0));
        ASSERT_TRUE(extracted["success"]) << extracted.dump();
        // The extracted sheet takes its name from the CHD, so ours.chd gives ours.gdi. The new CHD
        // goes into the second folder, away from the first one.
        const auto again = ours(back / "ours.gdi", back.path(), "again.chd", "zlib");
        EXPECT_EQ(ChdmanInfo::field(again, "Data SHA1:"), ChdmanInfo::field(chd, "Data SHA1:")) << c.name;
    }
}

// Data in a BIN, then two audio tracks (the second with a pregap) as WAVE files, one with an extra chunk.
std::filesystem::path writeWaveDisc(const std::filesystem::path& folder, const std::string& audioExtension) {
    writeFile(folder / "data.bin", DiscImages::mode1(0, 300, 1));
    const auto first = DiscImages::audio(400, 2);
    // 150 frames of pregap and 333 of music make one file of 483 frames, and INDEX 01 at 00:02:00
    // in the sheet points to frame 150, where the music starts.
    const auto second = concat(DiscImages::audio(150, 3, true), DiscImages::audio(333, 4));
    if (audioExtension == ".wav") {
        AudioFiles::writeWave(folder / "one.wav", first);
        AudioFiles::writeWave(folder / "two.wav", second, {}, true);
    } else {
        // The FLAC files hold the same samples as the WAVE ones, so both kinds of disc must give
        // the same hashes.
        AudioFiles::writeFlac(folder / ("one" + audioExtension), first);
        AudioFiles::writeFlac(folder / ("two" + audioExtension), second);
    }
    // The sheet says WAVE for FLAC files too, so the keyword alone does not tell which format has
    // to be decoded.
    writeText(folder / "disc.cue", "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                                   "FILE \"one" +
                                       audioExtension +
                                       "\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                                       "FILE \"two" +
                                       audioExtension +
                                       "\" WAVE\n  TRACK 03 AUDIO\n"
                                       "    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n");
    return folder / "disc.cue";
}

TEST_F(CreateInputs, WaveTracksMatchTheReferenceToolAndFlacTracksTheWaveOnes) {
    // Two folders, because both discs use the names data.bin, disc.cue and ours.chd.
    TempDir wave("wave"), flac("flac");
    const auto waveSheet = writeWaveDisc(wave.path(), ".wav");
    // The reference is made from the WAVE disc only, and the FLAC disc is held to the same result.
    const ChdSummary expected = summary(reference(waveSheet, wave.path(), "ref.chd"));
    EXPECT_EQ(summary(ours(waveSheet, wave.path(), "ours.chd")), expected);
    EXPECT_EQ(summary(ours(writeWaveDisc(flac.path(), ".flac"), flac.path(), "ours.chd")), expected);
}

TEST_F(CreateInputs, RipperPregapsAtTheEndOfThePreviousFileGiveTheSingleBinDisc) {
    TempDir dir("ripper");
    // One disc: data (300 frames), audio A (400), audio B with a 150-frame pregap (+333), audio C with a
    // 75-frame pregap (+200).
    const auto data = DiscImages::mode1(0, 300, 5);
    const auto a = DiscImages::audio(400, 6), gapB = DiscImages::audio(150, 7, true), b = DiscImages::audio(333, 8);
    const auto gapC = DiscImages::audio(75, 9), c = DiscImages::audio(200, 10);
    // Running totals give the positions in the sheet below: A starts at 300, the pregap of B at
    // 700, B at 850, the pregap of C at 1183 and C at 1258, for 1458 frames in all.
    writeFile(dir / "whole.bin", concat(concat(concat(concat(concat(data, a), gapB), b), gapC), c));
    writeText(dir / "whole.cue", "FILE \"whole.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                                 "  TRACK 02 AUDIO\n    INDEX 01 " +
                                     msf(300) + "\n  TRACK 03 AUDIO\n    INDEX 00 " + msf(700) + "\n    INDEX 01 " +
                                     msf(850) + "\n  TRACK 04 AUDIO\n    INDEX 00 " + msf(1183) + "\n    INDEX 01 " +
                                     msf(1258) + "\n");
    // The ripper's files: each pregap ends the previous track's file.
    writeFile(dir / "01.bin", data);
    // 400 + 150 = 550 frames, so the next track's INDEX 00 lies at frame 400 of this file. In the
    // same way 03.wav holds 333 + 75 = 408 frames, with an INDEX 00 at 333.
    AudioFiles::writeWave(dir / "02.wav", concat(a, gapB));
    AudioFiles::writeWave(dir / "03.wav", concat(b, gapC));
    AudioFiles::writeWave(dir / "04.wav", c);
    // Tracks 03 and 04 each span two files: INDEX 00 stands under the file that ends with the
    // pregap, and INDEX 01 under the next FILE line. The reader has to join both parts into one
    // track.
    writeText(dir / "ripped.cue", "FILE \"01.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                                  "FILE \"02.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                                  "  TRACK 03 AUDIO\n    INDEX 00 " +
                                      msf(400) +
                                      "\nFILE \"03.wav\" WAVE\n"
                                      "    INDEX 01 00:00:00\n  TRACK 04 AUDIO\n    INDEX 00 " +
                                      msf(333) + "\nFILE \"04.wav\" WAVE\n    INDEX 01 00:00:00\n");
    // The reference comes from the single BIN, not from the ripped sheet, so the joined tracks are
    // measured against a plain layout of the same disc.
    EXPECT_EQ(summary(ours(dir / "ripped.cue", dir.path(), "ripped.chd")),
              summary(reference(dir / "whole.cue", dir.path(), "whole.chd")));
}

TEST_F(CreateInputs, SheetsCutFromALargerDiscAreNumberedFromOne) {
    TempDir dir("renumber");
    writeFile(dir / "four.bin", DiscImages::audio(300, 11));
    writeFile(dir / "five.bin", DiscImages::audio(200, 12));
    // The numbering starts at 04, as in a sheet cut from the middle of a disc. The sheet below
    // names the same two files as tracks 01 and 02.
    writeText(dir / "cut.cue", "FILE \"four.bin\" BINARY\n  TRACK 04 AUDIO\n    INDEX 01 00:00:00\n"
                               "FILE \"five.bin\" BINARY\n  TRACK 05 AUDIO\n    INDEX 01 00:00:00\n");
    writeText(dir / "whole.cue", "FILE \"four.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                 "FILE \"five.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
    const auto chd = ours(dir / "cut.cue", dir.path(), "cut.chd");
    // The track metadata carries the track numbers, so keeping 04 and 05 would fail here although
    // the audio is the same.
    EXPECT_EQ(summary(chd), summary(reference(dir / "whole.cue", dir.path(), "whole.chd")));
    // Checks that the reference tool can extract the renumbered disc. Its exit status is tested,
    // not the files it writes.
    EXPECT_EQ(run("chdman extractcd -i " + quoted(chd) + " -o " + quoted(dir / "back.cue")), 0);
}

} // namespace
} // namespace tessaly
