#pragma once

#include <string>
#include <vector>

namespace tessaly {

// The .m3u playlist that lets emulator front-ends treat the discs of one title as one game.
//
// The rule, kept the same in the application's playlist unit: in a file name's stem, "(Disc N)" (any case,
// also "(Disc N of M)") with the blanks before it is removed; what is left is the title. Names with the same
// title and different disc numbers form a set of at least two discs, listed by disc number in "<title>.m3u".
struct DiscSetPlaylist {
    std::string name;                 // "<title>.m3u"
    std::vector<std::string> entries; // file names, in disc order

    static std::vector<DiscSetPlaylist> fromFileNames(const std::vector<std::string>& names);
    // One entry per line, each ending in a line feed.
    std::string text() const;
};

} // namespace tessaly
