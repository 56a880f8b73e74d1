#pragma once

#include "ops/chd_creation.h"

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

namespace tessaly {

class JobControl;
class MediaSource;
class OperationContext;
class ParentFinder;
class SourceFiles;

// tessaly_compress: a CUE or GDI sheet, an ISO, a CHD, or a .zip/.7z archive of such discs becomes new CHD v5
// files. Targets are checked before any work, written under temporary names and renamed at the end; failures
// and cancels leave nothing behind.
class CompressOperation {
public:
    // `files` gets the input and every file found for it as they are opened, so that a caller still knows them
    // when this throws.
    static nlohmann::json run(const std::filesystem::path& input, const CompressOptions& options,
                              OperationContext& context, SourceFiles& files);
    static nlohmann::json run(const std::filesystem::path& input, const CompressOptions& options,
                              OperationContext& context);
    // The input's media by its extension; throws Error for inputs that cannot become a CHD. `unitBytes` (0 for
    // the default) is a hard-disk image's sector size. `files` gets the input and every file opened for it (not
    // the parents of a child CHD, which `parents` finds: they are no part of what the input consists of).
    static std::unique_ptr<MediaSource> openSource(const std::filesystem::path& input, JobControl& job,
                                                   SourceFiles& files, int32_t unitBytes, ParentFinder& parents);
    // sources (absolute UTF-8 paths) and input_bytes: the record fields of what the input consisted of.
    static nlohmann::json sourceFields(const SourceFiles& files);
    // Where the CHD named `name` (without .chd) goes for `output` (see CompressOptions) beside `input`.
    static std::filesystem::path targetPath(const std::filesystem::path& input, const std::filesystem::path& output,
                                            const std::filesystem::path& name);
    static std::filesystem::path targetPath(const std::filesystem::path& input, const std::filesystem::path& output) {
        return targetPath(input, output, input.stem());
    }

private:
    // `target` exists: success with `skipped` when it is a CHD that already holds what would be written, else
    // the error that it exists. It is never changed.
    static nlohmann::json resume(const std::filesystem::path& target, MediaSource& source,
                                 const CompressOptions& options, OperationContext& context);
};

} // namespace tessaly
