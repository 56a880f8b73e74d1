#pragma once

#include <filesystem>
#include <string>

namespace tessaly::fixture {

// What the reference tool's `info` says about a CHD.
class ChdmanInfo {
public:
    // The value after a label such as "Data SHA1:", or empty.
    static std::string field(const std::filesystem::path& chd, const std::string& label);
    // Every track metadata line, each ending in a line feed.
    static std::string trackMetadata(const std::filesystem::path& chd);
};

} // namespace tessaly::fixture
