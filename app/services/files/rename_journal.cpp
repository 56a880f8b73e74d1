/*
 * Stores one rename step at a time in a locked file, and finishes the steps found in files whose
 * lock is free. begin() opens the process's own journal on first use and writes the step, the
 * caller then renames and updates the playlists, and end() empties the file for the next step.
 * mend() uses the lock to tell a living owner from a dead one, so the descriptor has to stay open
 * as long as the object lives.
 */
#include "services/files/rename_journal.h"

#include "services/files/playlist_index.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QByteArray kMagic = QByteArrayLiteral("tessaly rename step 1\n");
// After the last field: a step cut short anywhere lacks it.
const QByteArray kEnd = QByteArrayLiteral("end\n");
const QString kSuffix = QStringLiteral(".journal");

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Empties the file first, so a shorter step never keeps the tail of a longer one, then writes from
// offset 0, carrying on after short writes and interrupted calls. It succeeds only after
// fdatasync, because the step has to be on disk before the rename it describes.
bool writeWhole(int fd, const QByteArray& bytes) {
    if (::ftruncate(fd, 0) != 0)
        return false;
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t wrote = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return false;
        done += wrote;
    }
    return ::fdatasync(fd) == 0;
}

// A read error ends the loop like the end of the file does; decode() then turns down a text that
// was cut short.
QByteArray readWhole(int fd) {
    QByteArray bytes;
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return bytes;
        bytes.append(buffer, got);
        at += got;
    }
}

// QFileInfo::exists() follows links, so a link whose target is missing needs the second test to
// count as present.
bool exists(const QString& path) {
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

} // namespace

RenameJournal::RenameJournal(QString folder) : _folder(std::move(folder)) {}

RenameJournal::~RenameJournal() {
    if (_fd < 0)
        return;
    ::unlink(QFile::encodeName(_ownPath).constData());
    ::close(_fd);
}

// A step from /d/a to /d/b with folder /d becomes the magic line, then "/d/a", "/d/b" and "/d",
// each followed by a zero byte, then the end line.
QByteArray RenameJournal::encode(const Step& step) {
    // Paths are bytes that never hold a zero byte.
    QByteArray bytes = kMagic;
    for (const QString& path : QStringList{step.from, step.to} + step.folders)
        bytes += QFile::encodeName(path) + '\0';
    return bytes + kEnd;
}

std::optional<RenameJournal::Step> RenameJournal::decode(const QByteArray& bytes) {
    if (!bytes.startsWith(kMagic) || !bytes.endsWith('\0' + kEnd))
        return std::nullopt;
    // Each path is followed by a zero byte, so the split gives one empty field after the last
    // path, which is dropped. Any other empty field makes the step invalid.
    QList<QByteArray> fields = bytes.mid(kMagic.size(), bytes.size() - kMagic.size() - kEnd.size()).split('\0');
    fields.removeLast();
    if (fields.size() < 2 || fields.contains(QByteArray()))
        return std::nullopt;
    Step step{QFile::decodeName(fields[0]), QFile::decodeName(fields[1]), {}};
    for (qsizetype n = 2; n < fields.size(); ++n)
        step.folders << QFile::decodeName(fields[n]);
    return step;
}

QStringList RenameJournal::mend() {
    if (_folder.isEmpty())
        return {};
    QStringList lines;
    const QDir dir(_folder);
    for (const QString& name : dir.entryList({QStringLiteral("*") + kSuffix}, QDir::Files | QDir::Hidden)) {
        const QString path = dir.filePath(name);
        if (path == _ownPath)
            continue;
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // Held: its process is alive and may be in the middle of its step.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        // If the old file is still there, the rename did not happen; if the new one is missing,
        // there is nothing to point at. An emptied journal decodes to none. In these cases the
        // playlists stay untouched and the journal is just removed.
        if (const std::optional<Step> step = decode(readWhole(fd)); step && exists(step->to) && !exists(step->from)) {
            const QStringList updates = PlaylistIndex().renamed(step->from, step->to, step->folders);
            if (!updates.isEmpty())
                lines << QStringLiteral("Finishing an interrupted rename: ") + step->from + QStringLiteral(" \u2192 ") +
                             QFileInfo(step->to).fileName()
                      << updates;
        }
        ::unlink(QFile::encodeName(path).constData());
        ::close(fd);
    }
    return lines;
}

bool RenameJournal::_openOwn() {
    if (_fd >= 0)
        return true;
    if (_failed || _folder.isEmpty() || !QDir().mkpath(_folder))
        return false;
    // Made and locked under a name no other job reads, then given its journal name: nobody ever finds it unlocked.
    const QString stem =
        QDir(_folder).filePath(QStringLiteral("%1-%2")
                                   .arg(::getpid())
                                   .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')));
    // mend() lists names ending in ".journal", so it passes over this one until the rename below.
    const QByteArray staged = QFile::encodeName(stem + QStringLiteral(".new"));
    const int fd = ::open(staged.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // The lock belongs to the open file and not to its name, so it holds through the rename.
    if (::flock(fd, LOCK_EX) != 0 || ::rename(staged.constData(), QFile::encodeName(stem + kSuffix).constData()) != 0) {
        ::unlink(staged.constData());
        ::close(fd);
        return false;
    }
    _fd = fd;
    _ownPath = stem + kSuffix;
    return true;
}

QString RenameJournal::begin(const Step& step) {
    if (_folder.isEmpty() || _failed)
        return {};
    if (!_openOwn() || !writeWhole(_fd, encode(step))) {
        // Stays set for the life of the object: the warning is given once, and later calls return
        // at once without trying again.
        _failed = true;
        return QStringLiteral("Warning: the rename journal in ") + _folder + QStringLiteral(" cannot be written (") +
               systemReason(errno) +
               QStringLiteral("); a job stopped between a rename and its playlists will not be finished later");
    }
    return {};
}

// Emptied and not deleted, so the same locked descriptor serves the next step.
void RenameJournal::end() {
    if (_fd >= 0)
        ::ftruncate(_fd, 0);
}
