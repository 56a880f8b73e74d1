#pragma once

#include "cd/cd_track.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

class Error;

// A cdrdao TOC sheet as written: per track its mode and the pieces its data is made of, in order. Errors are
// Error(InvalidArgument) with messages such as "line 7: unknown track mode MODE3"; the caller prefixes the
// sheet's name. CD-TEXT, catalog, ISRC, flags, INDEX and END are read and not kept. The lengths the sheet states
// (SILENCE, ZERO, PREGAP, file lengths) are refused where their sum passes maxDiscFrames.
class TocSheet {
public:
    struct File {
        std::filesystem::path path; // resolved against the sheet's folder
        std::string name;           // as written in the sheet
        bool wave = false;          // a RIFF WAVE (or FLAC) file named by FILE/AUDIOFILE
    };

    // Data from a file, or zero sectors (SILENCE, ZERO).
    struct Piece {
        std::optional<size_t> file;     // index into files(); none: zeros
        uint64_t byteOffset = 0;        // #offset plus the start
        std::optional<uint64_t> bytes;  // none: the rest of the file
        bool littleEndianAudio = false; // FILE/AUDIOFILE data that needs swapping to big-endian
        uint32_t zeroFrames = 0;
        int line = 0;
    };

    struct Track {
        CdTrackType type = CdTrackType::Mode1;
        std::vector<Piece> pieces;
        // START: the pregap ends after this many frames of the pieces; `startPieces` pieces were given before it
        // (used when START has no length: everything so far).
        std::optional<uint32_t> start;
        size_t startPieces = 0;
        bool startSoFar = false;
        std::optional<uint32_t> pregap; // PREGAP: silence not in the files
        int line = 0;
    };

    // A CD's addresses end at 99:59:74: no sheet describes more frames than that, pregaps included.
    static constexpr uint64_t maxDiscFrames = 99 * 4500 + 59 * 75 + 74;

    // "line 7: the disc would last 120:00:00, longer than the 99:59:74 a CD can hold".
    static Error tooLong(int line, uint64_t frames);

    static TocSheet load(const std::filesystem::path& path);
    static TocSheet parse(std::string_view text, const std::filesystem::path& folder);

    const std::vector<File>& files() const { return _files; }
    const std::vector<Track>& tracks() const { return _tracks; }

private:
    std::vector<File> _files;
    std::vector<Track> _tracks;
};

} // namespace tessaly
