#pragma once

#include <string>
#include <vector>

namespace tessaly {

// The .m3u playlist that lets emulator front-ends treat the discs of one title as one game: a set of discs by the
// naming rule the application shares (common/disc_set_names.h), listed by disc number in "<title>.m3u".
struct DiscSetPlaylist {
    std::string name;                 // "<title>.m3u"
    std::vector<std::string> entries; // file names, in disc order

    static std::vector<DiscSetPlaylist> fromFileNames(const std::vector<std::string>& names);
    // One entry per line, each ending in a line feed.
    std::string text() const;
};

} // namespace tessaly
