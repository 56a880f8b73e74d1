/*
 * Writes a block of bytes under the first free name of a numbered series. The data goes through a
 * temporary file beside the target, which its destructor deletes if a later step fails. The steps
 * run in the order write, flush, fsync, permissions, rename, folder sync; renaming earlier could
 * show a name whose data is not yet on disk.
 */
#include "services/files/unique_file_writer.h"

#include <QDir>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// 0 when `from` now has the name `to`; EEXIST when `to` exists; another errno when renaming failed.
int renameNoReplace(const QByteArray& from, const QByteArray& to) {
    // The kernel checks the target and renames in one step, so two writers after the same name
    // cannot both get it.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // File systems without the flag: a hard link fails when the target exists.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    return errno;
}

// Makes the new directory entry durable, which syncing the file alone does not promise. Failure is
// ignored because the file already has its name.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QString UniqueFileWriter::Result::warning() const {
    return ok() ? QString() : QStringLiteral("Warning: could not write ") + path + QStringLiteral(": ") + error;
}

UniqueFileWriter::Result UniqueFileWriter::write(const QString& folder, const QString& stem, const QString& suffix,
                                                 const QByteArray& bytes) {
    const QDir dir(folder);
    // Starts with the preferred path so that an early failure can name the file that was meant.
    Result result{dir.filePath(stem + suffix), {}};
    std::error_code created;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), created);
    if (created) {
        result.error = QStringLiteral("cannot create the folder (") + QString::fromStdString(created.message()) + ')';
        return result;
    }
    QTemporaryFile temporary(dir.filePath(QStringLiteral(".tessaly-XXXXXX.part")));
    if (!temporary.open()) {
        result.error = temporary.errorString();
        return result;
    }
    // flush() hands Qt's buffer to the kernel; the fsync below covers only what the kernel already
    // holds.
    if (temporary.write(bytes) != bytes.size() || !temporary.flush()) {
        result.error = temporary.errorString();
        return result;
    }
    if (::fsync(temporary.handle()) != 0) {
        result.error = systemReason(errno);
        return result;
    }
    // QTemporaryFile creates its file for the owner alone, so group and others are given read
    // access here.
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                             QFileDevice::ReadOther);
    temporary.close();

    const QByteArray from = QFile::encodeName(temporary.fileName());
    for (int n = 1; n <= 9999; ++n) {
        // arg() applies to the literal only, so a "%1" inside the stem stays as it is.
        const QString path = dir.filePath(n == 1 ? stem + suffix : stem + QStringLiteral(" (%1)").arg(n) + suffix);
        const int error = renameNoReplace(from, QFile::encodeName(path));
        if (error == EEXIST)
            continue;
        if (error != 0) {
            result.path = path;
            result.error = systemReason(error);
            return result;
        }
        // The temporary name is gone after the rename, so the destructor has nothing left to
        // remove.
        temporary.setAutoRemove(false);
        syncFolder(folder);
        result.path = path;
        return result;
    }
    result.error = QStringLiteral("every name up to (9999) is taken");
    return result;
}
