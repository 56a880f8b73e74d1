#include "media/chd_input.h"

#include "container/chd_reader.h"
#include "util/error.h"

namespace tessaly {

void ChdInput::requireFile(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
        throw Error(ErrorCode::Io, "File not found");
    if (std::filesystem::is_directory(status))
        throw Error(ErrorCode::InvalidArgument, "Is a folder, not a file");
    // Looked at before opening: a FIFO, socket or terminal is refused here, and the open itself never blocks.
    if (!std::filesystem::is_regular_file(status) && !std::filesystem::is_block_file(status))
        throw Error(ErrorCode::InvalidArgument, "Not a regular file");
}

std::unique_ptr<ChdReader> ChdInput::open(const std::filesystem::path& path) {
    requireFile(path);
    return std::make_unique<ChdReader>(path);
}

std::unique_ptr<ChdReader> ChdInput::openForData(const std::filesystem::path& path) {
    auto reader = open(path);
    if (reader->needsParent())
        throw Error(ErrorCode::NeedsParent, "Needs its parent CHD (SHA-1 " + toHex(reader->info().parentSha1) + ")");
    return reader;
}

} // namespace tessaly
