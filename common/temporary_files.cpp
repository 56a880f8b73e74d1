/*
 * Creates temporary files, gives finished ones their names and clears away those left behind. A
 * file from createUnnamed gets its name through link, while createNamed serves folders where
 * unnamed files cannot be made. The flock taken in createNamed goes with the open descriptor, so
 * it ends when that is closed or its process dies, and sweep tests for this by trying the same
 * lock. prefix and hexDigits tie the names createNamed writes to those isTemporaryName accepts.
 */
#include "common/temporary_files.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

namespace {

constexpr const char* prefix = ".tessaly-";
constexpr size_t hexDigits = 16;

} // namespace

bool TemporaryFiles::unsupported(int error) {
    // Kernels without O_TMPFILE see O_DIRECTORY in its bits and answer EISDIR; file systems without it
    // EOPNOTSUPP.
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

int TemporaryFiles::createUnnamed(int dir) {
#ifdef O_TMPFILE
    // O_EXCL is left out because with O_TMPFILE it would keep link from naming the file later.
    const int fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0 && unsupported(errno))
        errno = EOPNOTSUPP;
    return fd;
#else
    (void)dir;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

int TemporaryFiles::createNamed(int dir, std::string& name) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char text[32];
        // The zero padding keeps the length at 9 + 16 = 25 characters, which isTemporaryName
        // demands and text has room for.
        std::snprintf(text, sizeof text, "%s%08x%08x", prefix, unsigned(random()), unsigned(random()));
        const int fd = ::openat(dir, text, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Taken before anyone can find it old: a sweep skips files changed within the last minute.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                const int error = errno;
                ::unlinkat(dir, text, 0);
                ::close(fd);
                errno = error;
                return -1;
            }
            name = text;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    // Sixteen names in a row were taken; errno is still EEXIST.
    return -1;
}

bool TemporaryFiles::link(int fd, int dir, const std::string& name) {
    char self[64];
    // The /proc entry is a symbolic link, and AT_SYMLINK_FOLLOW makes linkat name the open file
    // behind it.
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != ENOENT)
        return false;
    // Without /proc mounted; this form needs the right to open any file by its inode.
    return ::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0;
}

bool TemporaryFiles::isTemporaryName(const std::string& name) {
    const std::string start = prefix;
    if (name.size() != start.size() + hexDigits || name.compare(0, start.size(), start) != 0)
        return false;
    for (size_t i = start.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

TemporaryFiles::Swept TemporaryFiles::sweep(int dir, int64_t minimumAge) {
    Swept swept;
    // A descriptor of its own, since closedir closes it and dir stays the caller's.
    const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return swept;
    DIR* entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return swept;
    }
    const int64_t now = int64_t(std::time(nullptr));
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (!isTemporaryName(name))
            continue;
        // O_NONBLOCK keeps a FIFO with such a name from stalling the sweep, and O_NOFOLLOW makes a
        // symbolic link fail to open.
        const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // held describes the opened file and named what the name leads to after the lock; unless
        // inode and device agree, the name now belongs to another file and stays.
        struct stat held {
        }, named{};
        // A lock that is free means that the process that made the file is gone (or has let it go).
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && now - int64_t(held.st_mtime) >= minimumAge &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_ino == held.st_ino && named.st_dev == held.st_dev && ::unlinkat(dir, name.c_str(), 0) == 0) {
            ++swept.files;
            swept.bytes += uint64_t(held.st_size);
        }
        ::close(fd);
    }
    ::closedir(entries);
    return swept;
}

} // namespace tessaly
