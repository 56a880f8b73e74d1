#include "media/sibling_file.h"

#include "sheets/sheet_text.h"
#include "util/ascii.h"

namespace tessaly {

std::optional<std::filesystem::path> SiblingFile::find(const std::filesystem::path& file, std::string_view extension) {
    std::filesystem::path exact = file;
    exact.replace_extension(std::filesystem::path(std::string(extension)));
    std::error_code error;
    if (std::filesystem::is_regular_file(exact, error))
        return exact;
    // Sets copied from other systems often carry upper-case extensions.
    const std::filesystem::path folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    const std::filesystem::path stem = file.stem();
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::filesystem::path& candidate = it->path();
        if (candidate.stem() == stem && SheetText::lowerExtension(candidate) == asciiLower(extension) &&
            std::filesystem::is_regular_file(candidate, error))
            return candidate;
    }
    return std::nullopt;
}

} // namespace tessaly
