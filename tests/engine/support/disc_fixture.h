#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tessaly::fixture {

// Small disc images written to a folder, laid out as dumping tools lay them out, for the end-to-end tests.
struct DiscFiles {
    std::filesystem::path sheet;
    std::vector<std::filesystem::path> tracks; // one per track (a shared file is listed once)
};

class DiscFixture {
public:
    // MODE1/2352 data plus three audio tracks with 2-second pregaps (one silent), one BIN per track, redump
    // style: "Mixed Game.cue" and "Mixed Game (Track N).bin".
    static DiscFiles mixedMode(const std::filesystem::path& folder);
    // MODE1/2352 data (200 frames) and one audio track (300 frames) in one BIN: "<name>.cue", "<name>.bin".
    static DiscFiles dataAndAudio(const std::filesystem::path& folder, const std::string& name);
    // MODE2/2352 data and two audio tracks in one BIN, the second with an INDEX 00 pregap: "Single.cue".
    static DiscFiles mode2SingleBin(const std::filesystem::path& folder);
    // A GD-ROM: data, audio, and the high-density data track at LBA 45000: "disc.gdi".
    static DiscFiles gdrom(const std::filesystem::path& folder);
    // An ISO 9660 image of a few generated files (made with xorriso): "dvd.iso".
    static std::filesystem::path iso(const std::filesystem::path& folder);
    // A raw hard disk image whose size fits the reference tool's geometry exactly: "disk.img".
    static std::filesystem::path hardDisk(const std::filesystem::path& folder);
};

} // namespace tessaly::fixture
