/*
 * Makes a uniquely named folder under the given parent with mkdtemp and deletes its whole tree
 * when the object is destroyed.
 */
#include "archive/scratch_folder.h"

#include "sheets/sheet_text.h"
#include "util/error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/statvfs.h>

namespace tessaly {

ScratchFolder::ScratchFolder(const std::filesystem::path& parent) {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, which then
    // holds the final name.
    std::string pattern = (parent / ".tessaly-unpack-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw Error(ErrorCode::Io, "cannot make a folder to unpack into in \"" + SheetText::utf8FromPath(parent) +
                                       "\" (" + std::strerror(errno) + ")");
    _path = pattern;
}

ScratchFolder::~ScratchFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

void ScratchFolder::requireSpace(uint64_t bytes, const std::string& what) const {
    struct statvfs info {};
    // When the query fails, the check is skipped.
    if (::statvfs(_path.c_str(), &info) != 0)
        return;
    const uint64_t available = uint64_t(info.f_bavail) * info.f_frsize;
    if (bytes > available)
        throw Error(ErrorCode::Io, "not enough free space in \"" + SheetText::utf8FromPath(_path.parent_path()) +
                                       "\" to unpack \"" + what + "\" (" + std::to_string(bytes) + " bytes needed)");
}

} // namespace tessaly
