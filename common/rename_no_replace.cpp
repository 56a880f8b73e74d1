/*
 * Renames an entry with renameat2 and its flag, or by linkat and unlinkat where that is not
 * supported.
 */
#include "common/rename_no_replace.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace tessaly {

int renameNoReplace(int fromDir, const char* from, int toDir, const char* to, NoReplaceMethod method) {
    if (method == NoReplaceMethod::renameFlag) {
#ifdef RENAME_NOREPLACE
        if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
            return 0;
        // These three mean that the flag or call is not supported; others, such as EEXIST, are
        // final.
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return errno;
#endif
    }
    if (::linkat(fromDir, from, toDir, to, 0) != 0)
        return errno;
    if (::unlinkat(fromDir, from, 0) != 0) {
        // Kept because the next unlinkat may overwrite errno.
        const int error = errno;
        ::unlinkat(toDir, to, 0);
        return error;
    }
    return 0;
}

} // namespace tessaly
