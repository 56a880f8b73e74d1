#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tessaly {

// Files that belong to a disc image by name: "<stem>.img" beside "<stem>.ccd", "<stem>.sbi" beside a sheet.
class SiblingFile {
public:
    // The regular file in `file`'s folder named like it with `extension` (".sub"), the extension in any case;
    // nullopt when there is none.
    static std::optional<std::filesystem::path> find(const std::filesystem::path& file, std::string_view extension);
};

} // namespace tessaly
