#pragma once

#include "ops/chd_creation.h"

#include <filesystem>
#include <nlohmann/json.hpp>

namespace tessaly {

class OperationContext;

// tessaly_compress of a .zip or .7z archive: one CHD per disc inside, named after its sheet (after the archive
// when it holds one disc), and a playlist when the discs are several of one title. Tracks are read straight from
// the archive where that pays (see ArchiveDiscSource); otherwise a disc's members are unpacked into a private
// folder inside the output folder, one disc at a time, and removed after it. All CHDs are kept together or not
// at all.
class ArchiveCompress {
public:
    static nlohmann::json run(const std::filesystem::path& archive, const CompressOptions& options,
                              OperationContext& context);
};

} // namespace tessaly
