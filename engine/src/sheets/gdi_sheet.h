#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

// A GD-ROM track list in the GDI format: a track count, then one line per track with its number, start LBA,
// type (0 audio, 4 data), sector size, file name (quoted when it holds blanks) and a file offset.
// Errors are Error(InvalidArgument) with "line N: ..." messages; the caller prefixes the sheet's name.
class GdiSheet {
public:
    struct Track {
        int number = 0;
        uint32_t lba = 0;
        bool audio = false;
        uint32_t sectorSize = 0;
        std::filesystem::path path; // resolved against the sheet's folder
        std::string name;           // as written
        int line = 0;
    };

    static GdiSheet load(const std::filesystem::path& path);
    static GdiSheet parse(std::string_view text, const std::filesystem::path& folder);

    const std::vector<Track>& tracks() const { return _tracks; }

private:
    std::vector<Track> _tracks;
};

} // namespace tessaly
