/*
 * Feeds lists of file names to DiscSetPlaylist::fromFileNames and compares the playlists it
 * returns with the expected ones. describe flattens a playlist into one line of text, so a table
 * row can hold a whole expectation and a mismatch prints readably. Playlists and their entries are
 * both compared in order.
 */
#include "ops/disc_set_playlist.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

struct PlanCase {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> playlists; // "name: entry, entry"
};

std::vector<std::string> describe(const std::vector<DiscSetPlaylist>& playlists) {
    std::vector<std::string> out;
    for (const auto& playlist : playlists) {
        std::string line = playlist.name + ":";
        // The last character so far picks the separator: straight after the name it is ':' and a
        // space follows, later it is a comma. Entries X and Y turn "A.m3u:" into "A.m3u: X" and
        // then "A.m3u: X, Y".
        for (const std::string& entry : playlist.entries)
            line += (line.back() == ':' ? " " : ", ") + entry;
        out.push_back(line);
    }
    return out;
}

// The same cases as the application's playlist unit: both follow one rule.
TEST(DiscSetPlaylist, GroupsTheDiscsOfOneTitle) {
    const std::vector<PlanCase> cases = {
        {"two discs, given in any order",
         {"Game (USA) (Disc 2).chd", "Other.chd", "Game (USA) (Disc 1).chd"},
         {"Game (USA).m3u: Game (USA) (Disc 1).chd, Game (USA) (Disc 2).chd"}},
        {"tags after the disc number and other spellings",
         {"Quest (Disc 1 of 3) (Rev 1).chd", "Quest (DISC 3 of 3) (Rev 1).chd", "Quest (disc 2 of 3) (Rev 1).chd"},
         {"Quest (Rev 1).m3u: Quest (Disc 1 of 3) (Rev 1).chd, Quest (disc 2 of 3) (Rev 1).chd, "
          "Quest (DISC 3 of 3) (Rev 1).chd"}},
        {"one disc alone is no set", {"Solo (Disc 1).chd", "Solo (Disc 1) (Alt).chd"}, {}},
        {"the same disc twice is ambiguous", {"Twin (Disc 1).chd", "Twin (Disc 1).chd", "Twin (Disc 2).chd"}, {}},
        {"two titles",
         {"A (Disc 1).chd", "B (Disc 2).chd", "A (Disc 2).chd", "B (Disc 1).chd"},
         {"A.m3u: A (Disc 1).chd, A (Disc 2).chd", "B.m3u: B (Disc 1).chd, B (Disc 2).chd"}},
    };
    for (const PlanCase& c : cases)
        EXPECT_EQ(describe(DiscSetPlaylist::fromFileNames(c.files)), c.playlists) << c.name;
    // The table never reaches text(): one entry a line, with a newline after the last one too.
    EXPECT_EQ(DiscSetPlaylist::fromFileNames({"A (Disc 1).chd", "A (Disc 2).chd"})[0].text(),
              "A (Disc 1).chd\nA (Disc 2).chd\n");
}

} // namespace
} // namespace tessaly
