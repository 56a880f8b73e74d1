#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaly {

class CachedChd;
class ExtractPlan;
class JobControl;

// What a disc's sheet says that only the raw subchannel the CHD keeps tells: the media catalog number (the first
// one in disc order, as an extract finds it) and each track's Control nibble. Looked for only when the plan's
// sheet needs them: the catalog may take a read of the whole disc, the nibbles the first frames of each track.
struct SheetFacts {
    std::optional<std::string> catalog;
    std::vector<uint8_t> controls;

    // Damaged hunks are passed over, with a warning on `job`.
    static SheetFacts find(const CachedChd& chd, const ExtractPlan& plan, JobControl& job);
};

} // namespace tessaly
