#include "services/files/playlist_file.h"

#include "services/util/file_publisher.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each replacement by another process sends the waiting lock after the new file; a few rounds are plenty.
constexpr int kAttempts = 64;

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes the descriptor, and with it lets go of the lock.
class LockedFile {
public:
    explicit LockedFile(const QByteArray& path) {
        _fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        // Locks on network file systems may need the file open for writing; a read-only file can still be locked
        // locally, and its replacement then fails with the reason.
        if (_fd < 0 && (errno == EACCES || errno == EROFS))
            _fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    ~LockedFile() {
        if (_fd >= 0)
            ::close(_fd);
    }

    int fd() const { return _fd; }

    int lock() const {
        while (::flock(_fd, LOCK_EX) != 0)
            if (errno != EINTR)
                return errno;
        return 0;
    }

    // Still the file at `path`: another process may have replaced it while this one waited for the lock.
    bool isAt(const QByteArray& path, struct stat& status) const {
        struct stat now {};
        return ::fstat(_fd, &status) == 0 && ::stat(path.constData(), &now) == 0 && now.st_dev == status.st_dev &&
               now.st_ino == status.st_ino;
    }

    std::optional<QByteArray> readAll() const {
        QByteArray bytes;
        char buffer[65536];
        for (off_t at = 0;;) {
            const ssize_t got = ::pread(_fd, buffer, sizeof buffer, at);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return std::nullopt;
            if (got == 0)
                return bytes;
            bytes.append(buffer, got);
            at += got;
        }
    }

private:
    int _fd = -1;
};

} // namespace

PlaylistFile::Result PlaylistFile::edit(const QString& path, const Change& change) {
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.canonicalFilePath() : path;
    if (target.isEmpty())
        return {false, QStringLiteral("it is a link to a file that does not exist")};
    const QByteArray encoded = QFile::encodeName(target);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const LockedFile file(encoded);
        if (file.fd() < 0)
            return {false, systemReason(errno)};
        if (const int error = file.lock())
            return {false, systemReason(error)};
        struct stat status {};
        if (!file.isAt(encoded, status))
            continue;
        const std::optional<QByteArray> current = file.readAll();
        if (!current)
            return {false, systemReason(errno)};
        const std::optional<QByteArray> next = change(*current);
        if (!next || *next == *current)
            return {};
        const FilePublisher::Result written = FilePublisher().replace(target, *next);
        if (!written.ok())
            return {false, written.error};
        // The new file takes the old one's permissions.
        ::chmod(encoded.constData(), status.st_mode & 07777);
        return {true, {}};
    }
    return {false, QStringLiteral("other programs kept replacing it")};
}
