#include "services/files/dat_rename.h"

#include "services/dat/dat_field_text.h"
#include "services/files/rename_journal.h"
#include "services/model/file_kind.h"

#include "common/rename_no_replace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype kMaxNameBytes = 255;

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

void chopTrailingDotsAndBlanks(QString& text) {
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == QLatin1Char('.') || text[end - 1] == QLatin1Char(' ')))
        --end;
    text.truncate(end);
}

bool isDeviceName(const QString& stem) {
    // Windows takes the part before the first dot, blanks after it ignored, for the device.
    QString first = stem.section(QLatin1Char('.'), 0, 0);
    chopTrailingDotsAndBlanks(first);
    first = first.toUpper();
    static const QStringList devices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (devices.contains(first))
        return true;
    return first.size() == 4 && (first.startsWith(QLatin1String("COM")) || first.startsWith(QLatin1String("LPT"))) &&
           first[3] >= QLatin1Char('1') && first[3] <= QLatin1Char('9');
}

// The longest start of `text` of at most `bytes` bytes in UTF-8, cut between code points.
QString cutToBytes(const QString& text, qsizetype bytes) {
    qsizetype used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const bool pair = text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate();
        const char16_t c = text[end].unicode();
        const qsizetype size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (used + size > bytes)
            break;
        used += size;
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

bool sameFile(const QByteArray& a, const QByteArray& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.constData(), &first) == 0 && ::stat(b.constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The folder above a clean, absolute one; the root is its own.
QString parentOf(const QString& folder) {
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : folder.left(slash);
}

// `folder` is below `top` (both clean and absolute).
bool isInside(const QString& folder, const QString& top) {
    return !top.isEmpty() && folder.startsWith(top) && folder.size() > top.size() &&
           (top.endsWith(QLatin1Char('/')) || folder[top.size()] == QLatin1Char('/'));
}

} // namespace

QString DatRename::kindSuffix(const QString& path) {
    if (!FileKind::isChd(path) && !FileKind::isArchive(path))
        return {};
    return path.mid(path.lastIndexOf(QLatin1Char('.')));
}

DatRename::DatRename(QString top, RenameJournal* journal, tessaly::NoReplaceMethod method)
    : _top(top.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(top).absoluteFilePath())), _journal(journal),
      _method(method) {}

DatRename::Result DatRename::rename(const QString& chdPath, const DatVerdict& verdict) {
    Result result{chdPath, false, {}};
    if (verdict.outcome != DatVerdict::Outcome::Verified)
        return result;
    const QString suffix = kindSuffix(chdPath);
    if (suffix.isEmpty()) {
        result.lines << QStringLiteral("Warning: not renamed ") + chdPath +
                            QStringLiteral(": its name does not end in .chd, .zip or .7z, so the new name could not "
                                           "say what kind of file it is");
        return result;
    }
    const QString name = fileName(verdict.entry, suffix);
    if (name.isEmpty()) {
        result.lines << QStringLiteral("Warning: not renamed ") + chdPath + QStringLiteral(": the DAT name \"") +
                            DatFieldText::printable(verdict.entry) + QStringLiteral("\" leaves no usable file name");
        return result;
    }
    const QFileInfo info(chdPath);
    if (info.fileName() == name)
        return result;
    const QString folder = info.absolutePath();
    const QString target = QDir(folder).filePath(name);
    const QStringList folders = playlistFolders(chdPath, _top);
    result.lines << _playlists.read(folders);
    // Only a rename that playlists follow leaves anything to finish after a stop; the others cost no journal write.
    const bool journaled = _journal && _playlists.lists(chdPath);
    if (journaled)
        if (const QString warning = _journal->begin({QDir::cleanPath(info.absoluteFilePath()), target, folders});
            !warning.isEmpty())
            result.lines << warning;
    const QByteArray from = QFile::encodeName(chdPath);
    const QByteArray to = QFile::encodeName(target);
    int error = tessaly::renameNoReplace(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), _method);
    // The same file under another name: a name differing only in case on a file system that ignores case.
    if (error == EEXIST && sameFile(from, to))
        error = ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    if (error != 0) {
        if (journaled)
            _journal->end();
        result.lines << (error == EEXIST
                             ? QStringLiteral("Warning: not renamed ") + chdPath + QStringLiteral(" to ") + target +
                                   QStringLiteral(": a file of that name exists")
                             : QStringLiteral("Warning: could not rename ") + chdPath + QStringLiteral(" to ") +
                                   target + QStringLiteral(": ") + systemReason(error));
        return result;
    }
    syncFolder(folder);
    result.path = target;
    result.renamed = true;
    result.lines << QStringLiteral("Renamed: ") + chdPath + QStringLiteral(" \u2192 ") + name;
    if (afterRename)
        afterRename();
    result.lines << _playlists.renamed(chdPath, target, folders);
    if (journaled)
        _journal->end();
    return result;
}

QString DatRename::fileName(const QString& entry, const QString& suffix) {
    const qsizetype suffixBytes = suffix.toUtf8().size();
    QString stem;
    stem.reserve(entry.size());
    for (const QChar c : entry) {
        if (isControl(c.unicode()))
            continue;
        stem += QStringView(u"/\\:*?\"<>|").contains(c) ? QLatin1Char('_') : c;
    }
    stem = cutToBytes(stem.trimmed(), kMaxNameBytes - suffixBytes);
    chopTrailingDotsAndBlanks(stem);
    if (stem.isEmpty())
        return {};
    if (isDeviceName(stem))
        stem.prepend(QLatin1Char('_'));
    if (stem.toUtf8().size() + suffixBytes > kMaxNameBytes) {
        stem = cutToBytes(stem, kMaxNameBytes - suffixBytes);
        chopTrailingDotsAndBlanks(stem);
    }
    return stem + suffix;
}

QString DatRename::commonFolder(const QStringList& paths) {
    QString common;
    for (const QString& path : paths) {
        const QString folder = QDir::cleanPath(QFileInfo(path).absolutePath());
        if (common.isNull()) {
            common = folder;
            continue;
        }
        while (common != folder && !isInside(folder, common)) {
            const QString up = parentOf(common);
            if (up == common)
                break;
            common = up;
        }
    }
    return common;
}

QStringList DatRename::playlistFolders(const QString& path, const QString& top) {
    const QString root = top.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(top).absoluteFilePath());
    QString at = QDir::cleanPath(QFileInfo(path).absolutePath());
    QStringList folders{at};
    for (;;) {
        const QString up = parentOf(at);
        if (up == at || (folders.size() >= 2 && !isInside(at, root)))
            break;
        folders << up;
        at = up;
    }
    return folders;
}
