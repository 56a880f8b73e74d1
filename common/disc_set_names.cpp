/*
 * Groups file names into multi-disc sets. A name loses its extension and its "(Disc N)" tag, and
 * what is left is the title it is grouped under; names without a tag are passed over. Sets come
 * out in the order their titles first appear, with the names inside sorted by disc number.
 */
#include "common/disc_set_names.h"

#include <algorithm>
#include <map>
#include <regex>

namespace tessaly {

std::vector<DiscSet> discSetsOf(const std::vector<std::string>& names) {
    static const std::regex disc(R"(\s*\(disc\s+(\d{1,3})(?:\s+of\s+\d{1,3})?\))", std::regex::icase);
    std::map<std::string, std::vector<std::pair<int, std::string>>> byTitle;
    std::vector<std::string> order;
    for (const std::string& name : names) {
        const size_t dot = name.rfind('.');
        const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
        std::smatch match;
        if (!std::regex_search(stem, match, disc))
            continue;
        // Text after the tag is kept, so "Game (Disc 2) (USA).chd" gives "Game (USA)".
        const std::string title = match.prefix().str() + match.suffix().str();
        if (title.empty())
            continue;
        if (!byTitle.count(title))
            order.push_back(title);
        byTitle[title].emplace_back(std::stoi(match[1].str()), name);
    }
    std::vector<DiscSet> sets;
    for (const std::string& title : order) {
        auto discs = byTitle[title];
        std::stable_sort(discs.begin(), discs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // Sorting has put equal numbers side by side. A repeated number, as from a .cue and a .bin
        // of disc 1, drops the whole set.
        const bool distinct = std::adjacent_find(discs.begin(), discs.end(), [](const auto& a, const auto& b) {
                                  return a.first == b.first;
                              }) == discs.end();
        if (discs.size() < 2 || !distinct)
            continue;
        DiscSet set{title, {}};
        for (const auto& [number, name] : discs)
            set.names.push_back(name);
        sets.push_back(std::move(set));
    }
    return sets;
}

} // namespace tessaly
