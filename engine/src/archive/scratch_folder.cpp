#include "archive/scratch_folder.h"

#include "sheets/sheet_text.h"
#include "util/error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tessaly {

ScratchFolder::ScratchFolder(const std::filesystem::path& parent) {
    std::string pattern = (parent / ".tessaly-unpack-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw Error(ErrorCode::Io, "cannot make a folder to unpack into in \"" + SheetText::utf8FromPath(parent) +
                                       "\" (" + std::strerror(errno) + ")");
    _path = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

} // namespace tessaly
