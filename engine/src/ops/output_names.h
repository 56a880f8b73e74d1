#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tessaly {

// The names of the files an operation writes, derived from its input's name. Result records carry paths as
// UTF-8 text, so a written name must be valid UTF-8 to name the file it stands for.
class OutputNames {
public:
    static bool isUtf8(std::string_view text);
    // `name` with every byte that does not belong to a valid UTF-8 sequence replaced by "_".
    static std::string validUtf8(std::string_view name);
    // `name` as a sheet can quote it: double quotes become single quotes, control characters (line breaks,
    // tabs) "_".
    static std::string sheetSafe(std::string_view name);
    // Throws Error(InvalidArgument) when `path` is not valid UTF-8: a record could not name what is written there.
    static void requireUtf8(const std::filesystem::path& path);
};

} // namespace tessaly
