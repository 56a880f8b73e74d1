#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace tessaly {

class JobControl;
class MediaSource;
class OperationContext;

struct CompressOptions {
    // Empty: beside the input; an existing folder (or a path not ending in .chd): inside it; else the file.
    std::filesystem::path output;
    std::string codec; // "chdman", "best", "auto" (also for empty) or a list
    int32_t hunkBytes = 0;
    int32_t unitBytes = 0;
    int32_t threads = 0;
};

// tessaly_compress: a CUE or GDI sheet, an ISO or a CHD becomes a new CHD v5. The target is checked before any
// work, written under a temporary name and renamed at the end; failures and cancels leave nothing behind.
class CompressOperation {
public:
    static nlohmann::json run(const std::filesystem::path& input, const CompressOptions& options,
                              OperationContext& context);
    // The input's media by its extension; throws Error for inputs that cannot become a CHD.
    static std::unique_ptr<MediaSource> openSource(const std::filesystem::path& input, JobControl& job);
    static std::filesystem::path targetPath(const std::filesystem::path& input, const std::filesystem::path& output);
};

} // namespace tessaly
