/*
 * Runs `chdman info` on each call and picks values out of its text output.
 */
#include "chdman_info.h"

#include "test_files.h"

namespace tessaly::fixture {

std::string ChdmanInfo::field(const std::filesystem::path& chd, const std::string& label) {
    const std::string info = capture("chdman info -i " + quoted(chd));
    // The first match in the text wins, so a label that also occurs inside an earlier line would
    // pick that one.
    const size_t at = info.find(label);
    if (at == std::string::npos)
        return "";
    const size_t start = info.find_first_not_of(' ', at + label.size());
    return info.substr(start, info.find('\n', start) - start);
}

std::string ChdmanInfo::trackMetadata(const std::filesystem::path& chd) {
    const std::string info = capture("chdman info -i " + quoted(chd));
    std::string out;
    // Each line is taken from "TRACK:" on, without what precedes it.
    for (size_t at = info.find("TRACK:"); at != std::string::npos; at = info.find("TRACK:", at + 1))
        out += info.substr(at, info.find('\n', at) - at) + "\n";
    return out;
}

} // namespace tessaly::fixture
