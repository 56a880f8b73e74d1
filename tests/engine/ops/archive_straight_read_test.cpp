// Creating from archives whose tracks are read straight from them, or unpacked where that is the sound choice:
// the same CHD, byte for byte, as from the unpacked files either way.
#include "../support/archive_files.h"
#include "../support/audio_files.h"
#include "../support/disc_fixture.h"
#include "../support/disc_images.h"
#include "../support/test_files.h"
#include "ops/callback_slots.h"
#include "ops/engine_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <mutex>

namespace tessaly {
namespace {

using fixture::DiscImages;
using fixture::readFile;
using fixture::readText;
using fixture::TempDir;
using fixture::writeFile;
using fixture::writeText;

// What the progress and log callbacks saw during one create.
std::filesystem::path watchedFolder;
bool sawScratch = false;
std::mutex linesMutex;
std::vector<std::string> lines;

int32_t lookForScratch(uint64_t, uint64_t) {
    for (const auto& entry : std::filesystem::directory_iterator(watchedFolder))
        sawScratch = sawScratch || entry.path().filename().string().rfind(".tessaly-", 0) == 0;
    return 1;
}

void keepLine(int32_t, const char* message) {
    const std::lock_guard lock(linesMutex);
    lines.emplace_back(message);
}

bool sawLine(const std::string& part) {
    const std::lock_guard lock(linesMutex);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

// The mixed-mode disc again, its files named so that their order by name is the reverse of the sheet's.
void writeReversed(const std::filesystem::path& from, const std::filesystem::path& folder) {
    std::string sheet = readText(from / "Mixed Game.cue");
    for (int track = 1; track <= 4; ++track) {
        const std::string name = "Mixed Game (Track " + std::to_string(track) + ").bin";
        const std::string renamed = std::string(1, char('e' - track)) + ".bin";
        std::filesystem::copy_file(from / name, folder / renamed);
        sheet.replace(sheet.find(name), name.size(), renamed);
    }
    writeText(folder / "0 rev.cue", sheet);
}

// Data, then audio as WAVE (with a chunk after the format) and as FLAC.
void writeAudioDisc(const std::filesystem::path& folder) {
    writeFile(folder / "data.bin", DiscImages::mode1(0, 300, 51));
    fixture::AudioFiles::writeWave(folder / "b.wav", DiscImages::audio(200, 52), {}, true);
    fixture::AudioFiles::writeFlac(folder / "c.flac", DiscImages::audio(180, 53));
    writeText(folder / "0 audio.cue", "FILE data.bin BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                                      "FILE b.wav WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                                      "FILE c.flac WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n");
}

// A PlayStation 2 DVD whose SYSTEM.CNF lies far past the first sectors: the platform detector reads it before
// the image is read from its start.
void writePs2Iso(const std::filesystem::path& folder) {
    const auto content = folder / "content";
    std::filesystem::create_directories(content);
    writeFile(content / "A.BIN", DiscImages::userData(600, 54));
    writeText(content / "SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_200.02;1\r\n");
    ASSERT_EQ(fixture::run("xorriso -as mkisofs -quiet -sysid PLAYSTATION -o " + fixture::quoted(folder / "game.iso") +
                           " " + fixture::quoted(content)),
              0);
    std::filesystem::remove_all(content);
}

TEST(ArchiveStraightRead, GivesTheChdOfTheUnpackedFilesAndUnpacksOnlyWhereItMust) {
    if (!fixture::haveArchivers() || fixture::run("command -v xorriso") != 0)
        GTEST_SKIP() << "zip, 7z or xorriso is not installed";
    TempDir src("straight-src"), loose("straight-loose");
    for (const char* folder : {"rev", "audio", "ps2", "gdi"})
        std::filesystem::create_directories(src / folder);
    fixture::DiscFixture::mixedMode(src.path());
    std::filesystem::copy_file(src / "Mixed Game.cue", src / "0 first.cue");
    writeReversed(src.path(), src / "rev");
    writeAudioDisc(src / "audio");
    writePs2Iso(src / "ps2");
    writeFile(src / "gdi" / "track01.bin", DiscImages::mode1(0, 300, 55));
    writeFile(src / "gdi" / "track02.raw", DiscImages::audio(200, 56));
    writeText(src / "gdi" / "disc.gdi", "2\n1 0 4 2352 track01.bin 0\n2 450 0 2352 track02.raw 0\n");
    for (const auto& input :
         {src / "Mixed Game.cue", src / "audio" / "0 audio.cue", src / "ps2" / "game.iso", src / "gdi" / "disc.gdi"})
        ASSERT_TRUE(nlohmann::json::parse(EngineApi::compress(input.c_str(), loose.path().c_str(), "", 0, 0, 0))
                        .value("success", false))
            << input;

    const std::vector<std::string> tracks = {"Mixed Game (Track 1).bin", "Mixed Game (Track 2).bin",
                                             "Mixed Game (Track 3).bin", "Mixed Game (Track 4).bin"};
    const auto with = [&](std::vector<std::string> members, const std::string& more) {
        members.insert(members.begin(), more);
        return members;
    };
    struct Case {
        std::string archive;
        std::string folder; // below src
        std::vector<std::string> members;
        std::string options;
        std::string expected; // the loose CHD it must equal
        bool unpacks;         // whether members are unpacked (into unnamed files, never seen in the folder)
        std::string line;     // a line of the log
    };
    const std::string straight = "reading its tracks straight from the archive";
    const std::vector<Case> cases = {
        // A zip reaches every member directly: any order, deflated or stored.
        {"Mixed.zip",
         "",
         {tracks[3], tracks[1], tracks[0], tracks[2], "Mixed Game.cue"},
         "",
         "Mixed Game.chd",
         false,
         "\"Mixed Game.cue\": " + straight},
        {"Stored.zip", "", with(tracks, "Mixed Game.cue"), "-0", "Mixed Game.chd", false, straight},
        {"Dream.zip", "gdi", {"track02.raw", "disc.gdi", "track01.bin"}, "", "disc.chd", false, straight},
        // WAVE headers are read ahead; libFLAC seeks, so a FLAC file alone is unpacked.
        {"Audio.zip",
         "audio",
         {"c.flac", "b.wav", "0 audio.cue", "data.bin"},
         "",
         "0 audio.chd",
         true,
         "\"0 audio.cue\": unpacking \"c.flac\" ("},
        // The platform detector reads far ahead, so the image is read again from the start of the archive.
        {"Ps2.zip", "ps2", {"game.iso"}, "", "game.chd", false, "Opening the archive again to go back in \"game.iso\""},
        {"Ps2.7z", "ps2", {"game.iso"}, "", "game.chd", false, "\"game.iso\": reading it straight from the archive"},
        // A 7z is read straight in one pass when its sheet comes first and its tracks in the sheet's order.
        {"First.7z", "", with(tracks, "0 first.cue"), "", "Mixed Game.chd", false, "\"0 first.cue\": " + straight},
        {"Reversed.7z",
         "rev",
         {"0 rev.cue", "a.bin", "b.bin", "c.bin", "d.bin"},
         "",
         "Mixed Game.chd",
         true,
         "\"0 rev.cue\": unpacking 4 files ("},
        {"Audio.7z",
         "audio",
         {"0 audio.cue", "data.bin", "b.wav", "c.flac"},
         "",
         "0 audio.chd",
         true,
         "\"0 audio.cue\": unpacking 3 files ("},
        // 7-Zip stores "Mixed Game.cue" after its tracks: reading it decompresses them, so they are unpacked then.
        {"Sorted.7z", "", with(tracks, "Mixed Game.cue"), "", "Mixed Game.chd", true,
         "\"Mixed Game.cue\": unpacking 5 files ("},
    };
    CallbackSlots::setProgress(lookForScratch);
    CallbackSlots::setLog(keepLine);
    for (const Case& c : cases) {
        TempDir out("straight-out");
        fixture::pack(out / c.archive, src / c.folder, c.members, c.options);
        watchedFolder = out.path();
        sawScratch = false;
        lines.clear();
        const auto record = nlohmann::json::parse(EngineApi::compress((out / c.archive).c_str(), "", "", 0, 0, 0));
        ASSERT_TRUE(record.value("success", false)) << c.archive << record.dump();
        const std::string chd = std::filesystem::path(c.archive).stem().string() + ".chd";
        EXPECT_TRUE(readFile(out / chd) == readFile(loose / c.expected)) << c.archive;
        EXPECT_FALSE(sawScratch) << c.archive;
        EXPECT_EQ(sawLine("\": unpacking "), c.unpacks) << c.archive;
        EXPECT_TRUE(sawLine(c.line)) << c.archive << ": no line with " << c.line;
        EXPECT_EQ(out.list().size(), 2u) << c.archive;
    }
    CallbackSlots::setProgress(nullptr);
    CallbackSlots::setLog(nullptr);
}

} // namespace
} // namespace tessaly
