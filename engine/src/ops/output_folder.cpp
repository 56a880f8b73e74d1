#include "ops/output_folder.h"

#include "sheets/sheet_text.h"
#include "util/error.h"

namespace tessaly {

OutputFolder::OutputFolder(std::filesystem::path folder) : _folder(std::move(folder)) {
    std::error_code error;
    if (std::filesystem::exists(_folder, error)) {
        if (!std::filesystem::is_directory(_folder, error))
            throw Error(ErrorCode::InvalidArgument,
                        "the output \"" + SheetText::utf8FromPath(_folder) + "\" is not a folder");
        return;
    }
    // Remember the outermost missing folder: that is what to remove again.
    std::filesystem::path missing = _folder;
    while (missing.has_parent_path() && missing.parent_path() != missing &&
           !std::filesystem::exists(missing.parent_path(), error))
        missing = missing.parent_path();
    if (!std::filesystem::create_directories(_folder, error) && error)
        throw Error(ErrorCode::Io, "cannot create the output folder \"" + SheetText::utf8FromPath(_folder) + "\" (" +
                                       error.message() + ")");
    _firstCreated = missing;
}

OutputFolder::~OutputFolder() {
    if (_kept || _firstCreated.empty())
        return;
    std::error_code ignored;
    for (std::filesystem::path folder = _folder;; folder = folder.parent_path()) {
        if (!std::filesystem::remove(folder, ignored))
            break;
        if (folder == _firstCreated)
            break;
    }
}

} // namespace tessaly
