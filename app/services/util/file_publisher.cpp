#include "services/util/file_publisher.h"

#include "common/rename_no_replace.h"
#include "common/temporary_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

// The bytes staged in the folder, not yet under their final name. Closes (and for a named temporary removes)
// whatever is left when it goes.
class StagedFile {
public:
    StagedFile() = default;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile() {
        if (!_named.empty())
            ::unlinkat(_dir, _named.c_str(), 0);
        if (_fd >= 0)
            ::close(_fd);
        if (_dir >= 0)
            ::close(_dir);
    }

    // 0, or the errno of the failure; *unsupported when the file system has no unnamed files.
    int openUnnamed(const QString& folder, bool* unsupported) {
        if (!_openFolder(folder))
            return errno;
        _fd = tessaly::TemporaryFiles::createUnnamed(_dir);
        if (_fd >= 0)
            return 0;
        const int error = errno;
        *unsupported = tessaly::TemporaryFiles::unsupported(error);
        return error;
    }

    // Exclusive, no-follow creation under an unpredictable name; locked so that no sweep takes it while in use.
    int openNamed(const QString& folder) {
        if (!_openFolder(folder))
            return errno;
        _fd = tessaly::TemporaryFiles::createNamed(_dir, _named);
        return _fd >= 0 ? 0 : errno;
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
        if (_named.empty())
            return tessaly::TemporaryFiles::link(_fd, AT_FDCWD, target.toStdString()) ? 0 : errno;
        const int error = tessaly::renameNoReplace(_dir, _named.c_str(), AT_FDCWD, target.constData());
        if (error == 0)
            _named.clear();
        return error;
    }

    // Gives the staged bytes the name `target`, replacing what is there: an unnamed file first gets a hidden name
    // of its own, since only a named file can be renamed.
    int linkReplacing(const QByteArray& target) {
        for (int attempt = 0; _named.empty(); ++attempt) {
            // A fresh hidden name, reserved by a named temporary that is then let go for the unnamed file.
            std::string name;
            const int placeholder = tessaly::TemporaryFiles::createNamed(_dir, name);
            if (placeholder < 0)
                return errno;
            ::unlinkat(_dir, name.c_str(), 0);
            ::close(placeholder);
            if (tessaly::TemporaryFiles::link(_fd, _dir, name))
                _named = name;
            else if (errno != EEXIST || attempt == 15)
                return errno;
        }
        if (::renameat(_dir, _named.c_str(), AT_FDCWD, target.constData()) != 0)
            return errno;
        _named.clear();
        return 0;
    }

private:
    bool _openFolder(const QString& folder) {
        _dir = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return _dir >= 0;
    }

    int _dir = -1;
    int _fd = -1;
    std::string _named; // the named temporary in _dir, until it has its final name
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
    return publish(_staging, QFileInfo(path).absolutePath(), path, bytes,
                   [](StagedFile& staged, QString& meant) { return staged.linkReplacing(encoded(meant)); });
}
