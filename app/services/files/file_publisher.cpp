#include "services/files/file_publisher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int kMaxNumber = 9999;

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

QString hiddenTemporaryName(const QString& folder) {
    return QDir(folder).filePath(
        QStringLiteral(".tessaly-%1.part").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')));
}

// The bytes staged in the folder, not yet under their final name. Closes (and for a named temporary removes)
// whatever is left when it goes.
class StagedFile {
public:
    StagedFile() = default;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile() {
        if (!_named.isEmpty())
            ::unlink(_named.constData());
        if (_fd >= 0)
            ::close(_fd);
    }

    // 0, or the errno of the failure; *unsupported when the file system has no unnamed files.
    int openUnnamed(const QString& folder, bool* unsupported) {
        _fd = ::open(encoded(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
        if (_fd >= 0)
            return 0;
        const int error = errno;
        *unsupported = error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
        return error;
    }

    // Exclusive, no-follow creation under an unpredictable name; locked so that no tidy-up takes it while in use.
    int openNamed(const QString& folder) {
        for (int attempt = 0; attempt < 16; ++attempt) {
            const QByteArray name = encoded(hiddenTemporaryName(folder));
            _fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (_fd >= 0) {
                _named = name;
                ::flock(_fd, LOCK_EX);
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }

    int writeAndSync(const QByteArray& bytes) {
        const char* data = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t written = ::write(_fd, data, size_t(left));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            data += written;
            left -= written;
        }
        return ::fsync(_fd) == 0 ? 0 : errno;
    }

    // Gives the staged bytes the name `target` without replacing anything: 0, EEXIST or another errno.
    int linkNoReplace(const QByteArray& target) {
        if (_named.isEmpty()) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(_fd);
            return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                                              : errno;
        }
        if (::renameat2(AT_FDCWD, _named.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
            _named.clear();
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return errno;
        // File systems without the flag: a hard link fails when the target exists.
        if (::link(_named.constData(), target.constData()) != 0)
            return errno;
        ::unlink(_named.constData());
        _named.clear();
        return 0;
    }

    // Gives the staged bytes the name `target`, replacing what is there: an unnamed file first gets a hidden name
    // of its own, since only a named file can be renamed.
    int linkReplacing(const QString& folder, const QByteArray& target) {
        if (_named.isEmpty()) {
            int error = EEXIST;
            for (int attempt = 0; attempt < 16 && error == EEXIST; ++attempt) {
                const QByteArray name = encoded(hiddenTemporaryName(folder));
                error = linkNoReplace(name);
                if (error == 0)
                    _named = name;
            }
            if (error != 0)
                return error;
        }
        if (::renameat(AT_FDCWD, _named.constData(), AT_FDCWD, target.constData()) != 0)
            return errno;
        _named.clear();
        return 0;
    }

private:
    int _fd = -1;
    QByteArray _named; // the named temporary, until it has its final name
};

void syncFolder(const QString& folder) {
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Names the staged file: 0 when done, else the errno; `path` is set to the name given or meant.
using Namer = std::function<int(StagedFile& staged, QString& path)>;

FilePublisher::Result publish(FilePublisher::Staging staging, const QString& folder, const QString& meantPath,
                              const QByteArray& bytes, const Namer& name) {
    FilePublisher::Result result{meantPath, {}};
    std::error_code created;
    std::filesystem::create_directories(encoded(folder).toStdString(), created);
    if (created) {
        result.error = QStringLiteral("cannot create the folder (") + QString::fromStdString(created.message()) + ')';
        return result;
    }
    StagedFile staged;
    int error = 0;
    bool unsupported = staging == FilePublisher::Staging::namedTemporary;
    if (!unsupported)
        error = staged.openUnnamed(folder, &unsupported);
    if (unsupported)
        error = staged.openNamed(folder);
    if (error == 0)
        error = staged.writeAndSync(bytes);
    if (error == 0)
        error = name(staged, result.path);
    if (error != 0) {
        result.error = systemReason(error);
        return result;
    }
    syncFolder(folder);
    return result;
}

} // namespace

QString FilePublisher::Result::warning() const {
    return ok() ? QString() : QStringLiteral("Warning: could not write ") + path + QStringLiteral(": ") + error;
}

FilePublisher::FilePublisher(Staging staging) : _staging(staging) {}

FilePublisher::Result FilePublisher::publishNew(const QString& folder, const QString& stem, const QString& suffix,
                                                const QByteArray& bytes) const {
    const QDir dir(folder);
    Result result =
        publish(_staging, folder, dir.filePath(stem + suffix), bytes, [&](StagedFile& staged, QString& path) {
            for (int n = 1; n <= kMaxNumber; ++n) {
                path = dir.filePath(n == 1 ? stem + suffix : stem + QStringLiteral(" (%1)").arg(n) + suffix);
                const int error = staged.linkNoReplace(encoded(path));
                if (error != EEXIST)
                    return error;
            }
            path = dir.filePath(stem + suffix);
            return EEXIST;
        });
    if (result.error == systemReason(EEXIST))
        result.error = QStringLiteral("every name up to (%1) is taken").arg(kMaxNumber);
    return result;
}

FilePublisher::Result FilePublisher::publishExact(const QString& path, const QByteArray& bytes) const {
    return publish(_staging, QFileInfo(path).absolutePath(), path, bytes,
                   [](StagedFile& staged, QString& meant) { return staged.linkNoReplace(encoded(meant)); });
}

FilePublisher::Result FilePublisher::replace(const QString& path, const QByteArray& bytes) const {
    const QString folder = QFileInfo(path).absolutePath();
    return publish(_staging, folder, path, bytes, [&folder](StagedFile& staged, QString& meant) {
        return staged.linkReplacing(folder, encoded(meant));
    });
}
