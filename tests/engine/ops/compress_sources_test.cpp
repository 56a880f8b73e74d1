// A create's record names the files its input consisted of, so the caller can move exactly those away and count
// the bytes they held.
#include "../support/archive_files.h"
#include "../support/audio_files.h"
#include "../support/clonecd_files.h"
#include "../support/disc_fixture.h"
#include "../support/disc_images.h"
#include "../support/ecm_packer.h"
#include "../support/nrg_writer.h"
#include "../support/test_files.h"
#include "ops/engine_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace tessaly {
namespace {

using fixture::DiscFixture;
using fixture::DiscImages;
using fixture::TempDir;
using fixture::writeFile;
using fixture::writeText;

// The output may be a file path, as in reencode, or an existing folder, as in the tests below. A
// failure comes back as a record whose success is false, so the same helper serves the failing
// cases.
nlohmann::json compress(const std::filesystem::path& input, const std::filesystem::path& output) {
    return nlohmann::json::parse(EngineApi::compress(input.c_str(), output.c_str(), "chdman", 0, 0, 0));
}

// What a case hands back to the test: the path to give to the engine and the names its record must
// list. The input's own file is always the first name, because it is opened before the files it
// refers to.
struct Input {
    std::filesystem::path path;
    std::vector<std::string> sources; // names in the input's folder, in the order they are opened
};

struct SourcesCase {
    // Becomes part of the temporary folder's name and the last part of the test's name, so it
    // keeps to letters, digits and underscores, which is all GoogleTest accepts there.
    const char* name;
    // Writes the input into the folder, with files beside it that are not part of it.
    std::function<Input(const std::filesystem::path&)> make;
    // Set for the cases that need an external archiver. Such a case is skipped when none is
    // installed, and it ends after the first run instead of going on to the repeated one.
    bool archive = false;
};

// A data track in a BIN and an audio track (with a stored pregap) in a WAVE file, and a protection patch.
Input cueWithSbi(const std::filesystem::path& folder) {
    writeFile(folder / "Game (Track 1).bin", DiscImages::mode1(0, 200, 1));
    // 300 frames in the file: INDEX 01 at 00:02:00 is frame 2 * 75 = 150, so the first 150 are the
    // pregap and the other 150 the track proper.
    fixture::AudioFiles::writeWave(folder / "Game (Track 2).wav", DiscImages::audio(300, 2));
    writeText(folder / "Game.cue", "FILE \"Game (Track 1).bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                                   "FILE \"Game (Track 2).wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n"
                                   "    INDEX 01 00:02:00\n");
    // Four bytes of signature, then the position 00:02:10 with its digits in BCD, then a type
    // byte. The position counts the two seconds before the first sector: 2 * 75 + 10 - 150 = 10.
    std::vector<uint8_t> sbi = {'S', 'B', 'I', 0, 0x00, 0x02, 0x10, 1}; // sector 10
    // Ten more bytes complete the one entry, which makes the file 8 + 10 = 18 bytes long.
    sbi.resize(sbi.size() + 10, 0x41);
    writeFile(folder / "Game.sbi", sbi);
    // Read by a CloneCD set only.
    writeFile(folder / "Game.sub", std::vector<uint8_t>(500 * 96, 0));
    // The patch comes last, after the tracks in sheet order. Game.sub is left out on purpose: it
    // shares the sheet's base name, yet a cue sheet does not use it.
    return {folder / "Game.cue", {"Game.cue", "Game (Track 1).bin", "Game (Track 2).wav", "Game.sbi"}};
}

Input gdi(const std::filesystem::path& folder) {
    DiscFixture::gdrom(folder);
    // The third track has a space in its name, so it also shows that such a name comes through
    // whole.
    return {folder / "disc.gdi", {"disc.gdi", "track01.bin", "track02.raw", "track 03.bin"}};
}

Input cloneCd(const std::filesystem::path& folder) {
    fixture::CloneCdFiles::write(folder, "set");
    return {folder / "set.ccd", {"set.ccd", "set.img", "set.sub"}};
}

// Without a .sub, the .sbi beside the set is read.
Input cloneCdWithSbi(const std::filesystem::path& folder) {
    fixture::CloneCdFiles::write(folder, "set", false);
    // A patch with a signature and no entries still counts as a source, since it was opened and
    // read.
    writeFile(folder / "set.sbi", {'S', 'B', 'I', 0});
    return {folder / "set.ccd", {"set.ccd", "set.img", "set.sbi"}};
}

Input toc(const std::filesystem::path& folder) {
    writeFile(folder / "t1.bin", DiscImages::mode1(0, 300, 3));
    writeFile(folder / "t3.bin", DiscImages::audio(400, 4));
    // The two tracks name their files through different keywords, DATAFILE and FILE, and the names
    // from both must reach the record.
    writeText(folder / "disc.toc",
              "CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"t1.bin\"\nTRACK AUDIO\nFILE \"t3.bin\" SWAP 0\n");
    return {folder / "disc.toc", {"disc.toc", "t1.bin", "t3.bin"}};
}

Input nrg(const std::filesystem::path& folder) {
    writeFile(folder / "nero.nrg", fixture::NrgWriter::write({{0x06, 2352, DiscImages::mode2(0, 150, 5)}}));
    // The image carries its track inside itself, so the input file is the only source.
    return {folder / "nero.nrg", {"nero.nrg"}};
}

Input ecmNamed(const std::filesystem::path& folder) {
    writeFile(folder / "packed.bin.ecm", fixture::EcmPacker::pack(DiscImages::mode1(0, 300, 6)));
    writeText(folder / "packed.cue", "FILE \"packed.bin.ecm\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n");
    // The packed file is what the record lists, and its packed size is what counts towards
    // input_bytes, not the 300 * 2352 = 705600 bytes it unpacks to.
    return {folder / "packed.cue", {"packed.cue", "packed.bin.ecm"}};
}

// The sheet names the BIN; only its ECM file is there.
Input ecmBeside(const std::filesystem::path& folder) {
    writeFile(folder / "packed.bin.ecm", fixture::EcmPacker::pack(DiscImages::mode1(0, 300, 7)));
    writeText(folder / "packed.cue", "FILE \"packed.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n");
    // The record must give the name found on disk, not the one written in the sheet. The test
    // takes the size of each listed file, and packed.bin does not exist.
    return {folder / "packed.cue", {"packed.cue", "packed.bin.ecm"}};
}

Input iso(const std::filesystem::path& folder) {
    writeFile(folder / "dvd.iso", DiscImages::userData(64, 8));
    return {folder / "dvd.iso", {"dvd.iso"}};
}

Input hardDisk(const std::filesystem::path& folder) {
    writeFile(folder / "disk.img", DiscImages::userData(4 * 16 * 63 / 4, 9));
    // Here the .img is itself the input, with no .ccd beside it, so nothing else belongs to it. In
    // cloneCd the same extension is one part of a set.
    return {folder / "disk.img", {"disk.img"}};
}

// Never the members, nor the temporary files they are unpacked into.
Input archive(const std::filesystem::path& folder, const std::string& name) {
    // The unpacked members stay in a folder beside the archive, so a record that named them
    // instead of the archive would show up in the comparison.
    std::filesystem::create_directories(folder / "members");
    DiscFixture::dataAndAudio(folder / "members", "Game");
    fixture::pack(folder / name, folder / "members", {"Game.cue", "Game.bin"});
    return {folder / name, {name}};
}

Input reencode(const std::filesystem::path& folder) {
    // The disc the CHD is made from gets its own subfolder. Its sheet and BIN remain there, but
    // the input of the test is the CHD, and only that may be listed.
    std::filesystem::create_directories(folder / "disc");
    const auto disc = DiscFixture::dataAndAudio(folder / "disc", "Game");
    // EXPECT rather than ASSERT, because ASSERT macros return without a value and do not compile
    // in a function that returns one.
    EXPECT_TRUE(compress(disc.sheet, folder / "Game.chd")["success"]);
    return {folder / "Game.chd", {"Game.chd"}};
}

class CompressSources : public ::testing::TestWithParam<SourcesCase> {};

// Builds the input, works out the expected list and byte count from the files on disk, then
// compares them with the record of a first run and, except for archives, of a second run that
// finds its output already there.
TEST_P(CompressSources, RecordNamesEveryFileOfTheInputOnceAndTheirTotalSize) {
    const SourcesCase& c = GetParam();
    if (c.archive && !fixture::haveArchivers())
        GTEST_SKIP() << "zip or 7z is not installed";
    TempDir dir(std::string("sources-") + c.name);
    // Input and output are kept apart, so the CHD never lands among the input's files. Both
    // folders must exist before make runs, and the engine picks the output's name inside "out".
    std::filesystem::create_directories(dir / "in");
    std::filesystem::create_directories(dir / "out");
    const Input input = c.make(dir / "in");
    // Written for each case after its own files, as a neighbour that no record may mention.
    writeText(dir / "in" / "notes.txt", "not part of any disc\n");

    // Made an array explicitly: a default json value is null, which would not equal an empty
    // array.
    nlohmann::json expected = nlohmann::json::array();
    uint64_t bytes = 0;
    for (const std::string& name : input.sources) {
        expected.push_back((dir / "in" / name).string());
        // Sizes are read before the engine runs, so they describe the input as it was handed over.
        // file_size throws if a listed name is missing, which catches a mistake in the case
        // itself.
        bytes += std::filesystem::file_size(dir / "in" / name);
    }
    const auto record = compress(input.path, dir / "out");
    ASSERT_TRUE(record["success"]) << record.dump();
    EXPECT_FALSE(record["skipped"]);
    // Arrays compare element by element, so a missing, repeated or reordered name fails, and so
    // does a bare name in place of the full path.
    EXPECT_EQ(record["sources"], expected);
    EXPECT_EQ(record["input_bytes"], bytes);
    if (c.archive)
        return;

    // The CHD already holds the disc: the second run says so, and what it read is the same.
    const auto again = compress(input.path, dir / "out");
    ASSERT_TRUE(again["success"]) << again.dump();
    // Same input and same output folder as before. Skipping is reported as a success, so a caller
    // has to look at both values to tell the runs apart.
    EXPECT_TRUE(again["skipped"]);
    EXPECT_EQ(again["sources"], expected);
    EXPECT_EQ(again["input_bytes"], bytes);
}

// A name here ends the test's name, as in
// Inputs/CompressSources.RecordNamesEveryFileOfTheInputOnceAndTheirTotalSize/gdi. The archive
// cases need a lambda because archive() takes the file name as well, and that name decides the
// format.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CompressSources,
    ::testing::Values(SourcesCase{"cue_bin_wav_sbi", cueWithSbi}, SourcesCase{"gdi", gdi},
                      SourcesCase{"ccd_img_sub", cloneCd}, SourcesCase{"ccd_img_sbi", cloneCdWithSbi},
                      SourcesCase{"toc", toc}, SourcesCase{"nrg", nrg}, SourcesCase{"cue_ecm", ecmNamed},
                      SourcesCase{"cue_ecm_beside", ecmBeside}, SourcesCase{"iso", iso},
                      SourcesCase{"hard_disk_img", hardDisk}, SourcesCase{"chd", reencode},
                      SourcesCase{"zip", [](const auto& folder) { return archive(folder, "Game.zip"); }, true},
                      SourcesCase{"7z", [](const auto& folder) { return archive(folder, "Game.7z"); }, true}),
    [](const ::testing::TestParamInfo<SourcesCase>& info) { return std::string(info.param.name); });

// Has no archive flag, since the one archive among these cases is written as plain text and needs
// no archiver.
struct FailedCase {
    const char* name;
    // Writes an input that fails into the folder; returns it and the files found for it before it failed.
    std::function<Input(const std::filesystem::path&)> make;
};

// A second fixture class is needed because TestWithParam ties each fixture to a single parameter
// type.
class FailedCompressSources : public ::testing::TestWithParam<FailedCase> {};

// A disc that fails keeps its files: the record names them, so that a disc of the same job that was converted does
// not give away a track this one shares.
TEST_P(FailedCompressSources, RecordNamesTheFilesFoundBeforeTheFailure) {
    const FailedCase& c = GetParam();
    TempDir dir(std::string("failed-sources-") + c.name);
    std::filesystem::create_directories(dir / "in");
    std::filesystem::create_directories(dir / "out");
    const Input input = c.make(dir / "in");
    // Only names are collected here. Some of them, such as missing.bin, are never written, so
    // asking for their sizes would throw.
    nlohmann::json expected = nlohmann::json::array();
    for (const std::string& name : input.sources)
        expected.push_back((dir / "in" / name).string());
    const auto record = compress(input.path, dir / "out");
    ASSERT_FALSE(record["success"]) << record.dump();
    EXPECT_EQ(record["sources"], expected) << record.dump();
}

// The first file is written by the case and the second is not, so the failure comes when one track
// has already been found.
const char* sharedAndMissing = "FILE \"shared.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                               "FILE \"missing.bin\" BINARY\n  TRACK 02 MODE1/2352\n    INDEX 01 00:00:00\n";

INSTANTIATE_TEST_SUITE_P(
    Inputs, FailedCompressSources,
    ::testing::Values(
        FailedCase{"second_track_missing",
                   [](const std::filesystem::path& folder) {
                       writeFile(folder / "shared.bin", DiscImages::mode1(0, 200, 1));
                       writeText(folder / "Game.cue", sharedAndMissing);
                       // The missing file is expected too: the record holds the names the sheet
                       // led to, whether or not they could be opened.
                       return Input{folder / "Game.cue", {"Game.cue", "shared.bin", "missing.bin"}};
                   }},
        FailedCase{"wave_not_cd_audio",
                   [](const std::filesystem::path& folder) {
                       writeFile(folder / "shared.bin", DiscImages::mode1(0, 200, 2));
                       // The text begins with RIFF but has no valid WAVE structure after it, so
                       // the file exists and opens, and fails on its content.
                       writeText(folder / "t2.wav", "RIFF but not a wave file at all");
                       writeText(folder / "Game.cue",
                                 "FILE \"shared.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                                 "FILE \"t2.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
                       return Input{folder / "Game.cue", {"Game.cue", "shared.bin", "t2.wav"}};
                   }},
        FailedCase{"sheet_does_not_parse",
                   [](const std::filesystem::path& folder) {
                       writeFile(folder / "shared.bin", DiscImages::mode1(0, 200, 3));
                       writeText(folder / "Game.cue", "FILE \"shared.bin\" BINARY\n  TRACK 01 CDG\n");
                       // The track type is refused while the sheet is being parsed, so shared.bin
                       // does not get into the record although it exists and is named on the line
                       // before.
                       return Input{folder / "Game.cue", {"Game.cue"}};
                   }},
        FailedCase{"gdi_track_missing",
                   [](const std::filesystem::path& folder) {
                       writeFile(folder / "track01.bin", DiscImages::mode1(0, 300, 4));
                       // The leading 2 is the track count, and each line after it describes one
                       // track. The second file is never written.
                       writeText(folder / "disc.gdi", "2\n1 0 4 2352 track01.bin 0\n2 600 0 2352 track02.raw 0\n");
                       return Input{folder / "disc.gdi", {"disc.gdi", "track01.bin", "track02.raw"}};
                   }},
        FailedCase{"toc_track_missing",
                   [](const std::filesystem::path& folder) {
                       writeFile(folder / "t1.bin", DiscImages::mode1(0, 300, 5));
                       writeText(folder / "disc.toc",
                                 "CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"t1.bin\"\nTRACK AUDIO\nFILE \"t2.bin\" 0\n");
                       return Input{folder / "disc.toc", {"disc.toc", "t1.bin", "t2.bin"}};
                   }},
        // The name is taken by a file that is not this disc's CHD: nothing is written, and the tracks stay.
        FailedCase{"output_name_taken",
                   [](const std::filesystem::path& folder) {
                       writeFile(folder / "shared.bin", DiscImages::mode1(0, 200, 6));
                       writeText(folder / "Game.cue",
                                 "FILE \"shared.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
                       // The folder passed in is "in", so this path leads to "out" next to it,
                       // which the test has already created. Game.chd is the name the engine
                       // derives from Game.cue.
                       writeText(folder / ".." / "out" / "Game.chd", "not a CHD");
                       return Input{folder / "Game.cue", {"Game.cue", "shared.bin"}};
                   }},
        FailedCase{"damaged_archive",
                   [](const std::filesystem::path& folder) {
                       // The signature of a ZIP entry followed by text. The space after \x04 also
                       // ends the escape: a hex digit directly after it would be read as part of
                       // the number.
                       writeText(folder / "Game.zip", "PK\x03\x04 but nothing more");
                       return Input{folder / "Game.zip", {"Game.zip"}};
                   }}),
    [](const ::testing::TestParamInfo<FailedCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessaly
