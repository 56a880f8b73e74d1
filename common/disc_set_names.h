#pragma once

#include <string>
#include <vector>

namespace tessaly {

// The discs of one title, told by their file names, for the .m3u playlists that let emulator front-ends treat
// them as one game. In a file name's stem, "(Disc N)" (any case, also "(Disc N of M)") with the blanks before it is
// removed; what is left is the title. Names with the same title and different disc numbers form a set of at least
// two discs.
struct DiscSet {
    std::string title;
    std::vector<std::string> names; // in disc order
};

// The sets among the file names of one folder (UTF-8), in the order their first disc appears.
std::vector<DiscSet> discSetsOf(const std::vector<std::string>& names);

} // namespace tessaly
