/*
 * Makes one playlist for each disc set that discSetsOf finds among the file names, and writes its
 * entries out as the playlist's text.
 */
#include "ops/disc_set_playlist.h"

#include "common/disc_set_names.h"

namespace tessaly {

std::vector<DiscSetPlaylist> DiscSetPlaylist::fromFileNames(const std::vector<std::string>& names) {
    std::vector<DiscSetPlaylist> playlists;
    for (DiscSet& set : discSetsOf(names))
        playlists.push_back({set.title + ".m3u", std::move(set.names)});
    return playlists;
}

std::string DiscSetPlaylist::text() const {
    std::string out;
    for (const std::string& entry : entries)
        out += entry + "\n";
    return out;
}

} // namespace tessaly
