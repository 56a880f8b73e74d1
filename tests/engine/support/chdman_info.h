#pragma once

#include <filesystem>
#include <ostream>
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

// What two CHDs must share to count as the same: data and overall SHA-1 and the metadata lines compared.
struct ChdSummary {
    std::string dataSha1;
    std::string sha1;
    std::string metadata;
    bool operator==(const ChdSummary&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ChdSummary& s) {
    return out << "data " << s.dataSha1 << " sha1 " << s.sha1 << "\n" << s.metadata;
}

} // namespace tessaly::fixture
