#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>

namespace tessaly {

class OperationContext;
struct ParentSearch;

// tessaly_read: a summary of a CHD's header, metadata and tracks in aligned "Label: value" lines. Decodes no
// hunk, so it takes the same time for any image size. A child's parents are looked for with `parents` and named
// (record: parents, nearest first); one not found is said, not an error.
class ReadOperation {
public:
    static nlohmann::json run(const std::filesystem::path& input, const ParentSearch& parents,
                              OperationContext& context);
};

} // namespace tessaly
