/*
 * Checks, before a mount is tried, that the folder and the FUSE device can be used, so that the
 * user gets a message about the cause. Both functions keep no state and return normally when the
 * check passes. Error codes separate what the user has to give differently (InvalidArgument), what
 * the system refuses (Io) and what it lacks (Unsupported).
 */
#include "mount/mount_point.h"

#include "sheets/sheet_text.h"
#include "util/error.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

void MountPoint::requireEmptyFolder(const std::filesystem::path& folder) {
    const std::string shown = "The mount point \"" + SheetText::utf8FromPath(folder) + "\"";
    struct stat status {};
    // stat follows symbolic links, so a link to an empty folder is accepted too.
    if (::stat(folder.c_str(), &status) != 0) {
        if (errno == ENOENT)
            throw Error(ErrorCode::InvalidArgument, shown + " does not exist; make an empty folder there first");
        if (errno == ENOTCONN)
            throw Error(ErrorCode::Io, shown + " is a mount whose server has gone; unmount it first (fusermount3 -u)");
        throw Error(ErrorCode::Io, shown + " cannot be reached (" + std::strerror(errno) + ")");
    }
    if (!S_ISDIR(status.st_mode))
        throw Error(ErrorCode::InvalidArgument, shown + " is not a folder");
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        throw Error(ErrorCode::Io, shown + " cannot be read (" + std::strerror(errno) + ")");
    bool empty = true;
    // Every listing may hold "." and "..", which do not count; any other entry does, hidden files
    // included. The loop breaks instead of throwing so that the folder is closed first.
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    ::closedir(dir);
    if (!empty)
        throw Error(ErrorCode::InvalidArgument, shown + " is not empty; mount on an empty folder");
}

void MountPoint::requireFuseDevice(const std::filesystem::path& device) {
    const std::string shown = SheetText::utf8FromPath(device);
    // Existence is asked first because a missing device would fail the read and write test as
    // well, and the two need different advice.
    if (::access(device.c_str(), F_OK) != 0)
        throw Error(ErrorCode::Unsupported, shown + " is missing, so this system cannot mount FUSE file systems "
                                                    "(install fuse3 and load the fuse module; a container needs "
                                                    "the device passed in)");
    if (::access(device.c_str(), R_OK | W_OK) != 0)
        throw Error(ErrorCode::Io, "No permission to use " + shown + " (" + std::strerror(errno) +
                                       "); mounting needs read and write access to it");
}

} // namespace tessaly
