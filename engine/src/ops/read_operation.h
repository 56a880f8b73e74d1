#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>

namespace tessaly {

class OperationContext;

// tessaly_read: a summary of a CHD's header, metadata and tracks in aligned "Label: value" lines. Decodes no
// hunk, so it takes the same time for any image size.
class ReadOperation {
public:
    static nlohmann::json run(const std::filesystem::path& input, OperationContext& context);
};

} // namespace tessaly
