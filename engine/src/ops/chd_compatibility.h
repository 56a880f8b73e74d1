#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tessaly {

class ChdMedia;
class ChdReader;

// Which targets (see CompressTarget) a CHD suits, judged from its header, metadata and a few sectors: codecs
// their readers lack, hunks too large for them, the media kind they expect, hunk sizes that break achievement
// hashing, and old CHD versions. Targets made for other media are not judged.
class ChdCompatibility {
public:
    struct Finding {
        std::string target;
        std::string title;
        bool suits = true;
        std::string reason; // why not; empty when it suits
    };

    static std::vector<Finding> judge(const ChdReader& reader, const ChdMedia& media);
    // "Suits: " and the titles of the targets it suits, then "Does not suit <title>: <reason>" per other target.
    static std::string lines(const std::vector<Finding>& findings);
    // [{target, title, suits, reason}]
    static nlohmann::json record(const std::vector<Finding>& findings);
};

} // namespace tessaly
