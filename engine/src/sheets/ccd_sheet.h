#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

// A CloneCD control file (.ccd) as written: the raw TOC entries and the [TRACK] sections. INI-like text; numbers
// are decimal or 0x-prefixed hexadecimal. Errors are Error(InvalidArgument) such as "line 12: [Entry 3]: Point
// 0xF0 is not a TOC point"; the caller prefixes the sheet's name.
class CcdSheet {
public:
    struct Entry {
        int session = 1;
        int point = 0;
        int adr = 1;
        int control = 0;
        std::optional<int64_t> plba; // PLBA, or from PMin/PSec/PFrame when PLBA is absent
        int line = 0;
        std::string name; // of its section, "Entry 3"
    };

    struct Track {
        int number = 0;
        std::optional<int> mode;
        std::optional<uint32_t> index0;
        std::optional<uint32_t> index1;
        int line = 0;
    };

    static CcdSheet load(const std::filesystem::path& path);
    static CcdSheet parse(std::string_view text);

    int sessions() const { return _sessions; }
    // DataTracksScrambled=1: data sectors stored as read before descrambling.
    bool scrambled() const { return _scrambled; }
    const std::vector<Entry>& entries() const { return _entries; }
    const std::vector<Track>& tracks() const { return _tracks; } // in the order written
    // The entry of a point in session 1 (a track number, or 0xA0-0xA2), if any.
    const Entry* entry(int point) const;
    const Track* track(int number) const;

private:
    int _sessions = 1;
    bool _scrambled = false;
    std::vector<Entry> _entries;
    std::vector<Track> _tracks;
};

} // namespace tessaly
