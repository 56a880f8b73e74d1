/*
 * Turns one stat() call on a path into a FileStamp, so that comparing two stamps tells whether the
 * entry changed in between.
 */
#include "services/util/file_stamp.h"

#include <QFile>

#include <sys/stat.h>

namespace {

qint64 nanoseconds(const timespec& time) {
    // 3 s and 5 ns give 3,000,000,005.
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

std::optional<FileStamp> FileStamp::of(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileStamp{qint64(status.st_dev),       qint64(status.st_ino),       qint64(status.st_size),
                     nanoseconds(status.st_mtim), nanoseconds(status.st_ctim), S_ISREG(status.st_mode)};
}
