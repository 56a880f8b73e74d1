#include "common/rename_no_replace.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace tessaly {

namespace {

// The file system has no such operation (FAT answers a link with EPERM).
bool unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

// The name taken by an empty file of our own, which the rename then replaces: another process's file under the name
// is never replaced, though a reader may see the empty file for a moment.
int reserveThenRename(int fromDir, const char* from, int toDir, const char* to) {
    const int reserved = ::openat(toDir, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (reserved < 0)
        return errno;
    ::close(reserved);
    if (::renameat(fromDir, from, toDir, to) != 0) {
        const int error = errno;
        ::unlinkat(toDir, to, 0);
        return error;
    }
    return 0;
}

} // namespace

int renameNoReplace(int fromDir, const char* from, int toDir, const char* to, NoReplaceMethod method) {
    if (method == NoReplaceMethod::reserveThenRename)
        return reserveThenRename(fromDir, from, toDir, to);
    if (method == NoReplaceMethod::renameFlag) {
#ifdef RENAME_NOREPLACE
        if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return errno;
#endif
    }
    if (::linkat(fromDir, from, toDir, to, 0) != 0) {
        const int error = errno;
        return method == NoReplaceMethod::renameFlag && unsupported(error) ? reserveThenRename(fromDir, from, toDir, to)
                                                                           : error;
    }
    if (::unlinkat(fromDir, from, 0) != 0) {
        const int error = errno;
        ::unlinkat(toDir, to, 0);
        return error;
    }
    return 0;
}

} // namespace tessaly
