#pragma once

#include "cd/cd_track.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

// A CUE sheet as written, before any layout decision. Positions are frames from the start of the track's file.
// Errors are Error(InvalidArgument) with messages such as "line 7: unknown track type CDG"; the caller prefixes
// the sheet's name.
class CueSheet {
public:
    // BINARY and MOTOROLA files hold raw sectors; WAVE files hold audio in a RIFF WAVE or FLAC container.
    enum class FileType { Binary, Motorola, Wave };

    struct File {
        std::filesystem::path path; // resolved against the sheet's folder
        std::string name;           // as written in the sheet
        FileType type = FileType::Binary;
        int line = 0;
    };

    struct Track {
        int number = 0;
        CdTrackType type = CdTrackType::Mode1;
        size_t file = 0; // index into files(): the file of INDEX 01
        int line = 0;
        // The file of INDEX 00: the previous FILE when a ripper wrote the pregap at the end of the previous
        // track's file (INDEX 00 before the FILE line, INDEX 01 after it), else `file`.
        size_t pregapFile = 0;
        std::optional<uint32_t> index0;
        uint32_t index1 = 0;
        std::optional<uint32_t> pregap; // PREGAP command: silence not in the file
        uint32_t postgap = 0;
        std::string isrc;
        std::vector<std::string> flags;
        bool highDensity = false; // after "REM HIGH-DENSITY AREA"
    };

    static CueSheet load(const std::filesystem::path& path);
    static CueSheet parse(std::string_view text, const std::filesystem::path& folder);

    const std::vector<File>& files() const { return _files; }
    const std::vector<Track>& tracks() const { return _tracks; }
    const std::string& catalog() const { return _catalog; }
    // Both single- and high-density area markers: a GD-ROM sheet in redump's layout.
    bool isGdrom() const { return _singleDensity && _highDensity; }

    // "mm:ss:ff" (minutes unbounded) or a plain frame count; nullopt when malformed.
    static std::optional<uint32_t> parseTime(std::string_view text);

private:
    std::vector<File> _files;
    std::vector<Track> _tracks;
    std::string _catalog;
    bool _singleDensity = false;
    bool _highDensity = false;
};

} // namespace tessaly
