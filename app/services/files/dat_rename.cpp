/*
 * Renames a verified CHD to the name its DAT entry gives it and makes the playlists beside it
 * follow. The entry text is first turned into a file name that Windows and Linux both accept, then
 * the file is moved without replacing another one, and only after that are the .m3u files
 * rewritten. Problems are reported as lines in the result rather than thrown, and the result's
 * path tells where the CHD is afterwards, whether it moved or not.
 */
#include "services/files/dat_rename.h"

#include "services/dat/dat_field_text.h"
#include "services/util/file_publisher.h"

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

// The limit counts encoded bytes, not characters. The suffix takes 4 of them, which leaves 251 for
// the stem.
constexpr qsizetype kMaxNameBytes = 255;
const QString kSuffix = QStringLiteral(".chd");

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Covers the C0 range, DEL and the C1 range.
bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

void chopTrailingDotsAndBlanks(QString& text) {
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == QLatin1Char('.') || text[end - 1] == QLatin1Char(' ')))
        --end;
    text.truncate(end);
}

// Tells whether Windows would take the name for a device, whatever follows the first dot: "Con
// .Air" gives "Con ", then "CON", and is one.
bool isDeviceName(const QString& stem) {
    // Windows takes the part before the first dot, blanks after it ignored, for the device.
    QString first = stem.section(QLatin1Char('.'), 0, 0);
    chopTrailingDotsAndBlanks(first);
    first = first.toUpper();
    static const QStringList devices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (devices.contains(first))
        return true;
    // Exactly one digit from 1 to 9 may follow: "COM1" is a device name, "COM0" and "COM10" are
    // not.
    return first.size() == 4 && (first.startsWith(QLatin1String("COM")) || first.startsWith(QLatin1String("LPT"))) &&
           first[3] >= QLatin1Char('1') && first[3] <= QLatin1Char('9');
}

// The longest start of `text` of at most `bytes` bytes in UTF-8, cut between code points.
QString cutToBytes(const QString& text, qsizetype bytes) {
    qsizetype used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        // A surrogate pair is one code point of 4 bytes and is taken or left as a whole. With a
        // limit of 4, "é€" needs 2 + 3 bytes, so only "é" is kept.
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

// Device and inode together identify a file. If either cannot be looked up the answer is no, and
// the caller then leaves the existing file alone.
bool sameFile(const QByteArray& a, const QByteArray& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.constData(), &first) == 0 && ::stat(b.constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// A rename changes the folder and not the file, so it is the folder that has to be flushed to
// disk. A failure is ignored, since the rename itself has already taken place.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A playlist line naming the CHD by its name or by a path from the playlist's folder, with the new name put in;
// nothing for any other line.
std::optional<QByteArray> renamedLine(const QByteArray& line, const QDir& folder, const QString& oldPath,
                                      const QString& oldName, const QString& newName) {
    const QString text = QString::fromUtf8(line);
    // Trimming also takes off the carriage return of a CRLF line; the return below puts back
    // whatever surrounded the path.
    const QString core = text.trimmed();
    if (core.isEmpty() || core.startsWith(QLatin1Char('#')))
        return std::nullopt;
    // Compares paths as text only, because the old file is already gone from its place when the
    // playlists are read.
    const auto names = [&](const QString& path) {
        return QDir::cleanPath(folder.absoluteFilePath(path)) == oldPath;
    };
    // Playlists written on Windows may use backslashes. The line is tried as it stands too, since
    // a backslash is an ordinary character in a Linux file name.
    QString slashed = core;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (core != oldName && !names(core) && !names(slashed))
        return std::nullopt;
    const qsizetype start = text.indexOf(core);
    // Keeps the folder part as the playlist wrote it: with a.chd renamed to B.chd, "./a.chd"
    // becomes "./B.chd". A spelling that does not end in the old name, such as "a.chd/.", is
    // replaced as a whole.
    const QString renamed = core.endsWith(oldName) ? core.left(core.size() - oldName.size()) + newName : newName;
    return (text.left(start) + renamed + text.mid(start + core.size())).toUtf8();
}

// Points every .m3u of `folder` that lists the old name at the new one.
QStringList updatePlaylists(const QString& folder, const QString& oldPath, const QString& newName) {
    const QDir dir(folder);
    const QString oldName = QFileInfo(oldPath).fileName();
    const QString cleanOld = QDir::cleanPath(QFileInfo(oldPath).absoluteFilePath());
    QStringList lines;
    for (const QString& name : dir.entryList({QStringLiteral("*.m3u")}, QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            lines << QStringLiteral("Warning: could not read playlist ") + path + QStringLiteral(": ") +
                         file.errorString();
            continue;
        }
        // Splitting and joining at the line feed restores the content exactly, a final line feed
        // included, so lines that do not match keep their bytes.
        QList<QByteArray> content = file.readAll().split('\n');
        bool changed = false;
        for (QByteArray& line : content) {
            if (const std::optional<QByteArray> renamed = renamedLine(line, dir, cleanOld, oldName, newName)) {
                line = *renamed;
                changed = true;
            }
        }
        if (!changed)
            continue;
        // A playlist that cannot be replaced adds its warning, and the loop goes on to the next
        // one.
        const FilePublisher::Result result = FilePublisher().replace(path, content.join('\n'));
        lines << (result.ok() ? QStringLiteral("Updated playlist: ") + path : result.warning());
    }
    return lines;
}

} // namespace

DatRename::DatRename(tessaly::NoReplaceMethod method) : _method(method) {}

// Each early return leaves the path at chdPath and renamed at false. A CHD that is not verified or
// already has the right name is passed over without a line.
DatRename::Result DatRename::rename(const QString& chdPath, const DatVerdict& verdict) const {
    Result result{chdPath, false, {}};
    if (verdict.outcome != DatVerdict::Outcome::Verified)
        return result;
    const QString name = fileName(verdict.entry);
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
    const QByteArray from = QFile::encodeName(chdPath);
    const QByteArray to = QFile::encodeName(target);
    // EEXIST says that the name is taken. The plain rename() that may follow would replace its
    // target, so it is reached only once sameFile() has shown both names to be the same file.
    int error = tessaly::renameNoReplace(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), _method);
    // The same file under another name: a name differing only in case on a file system that ignores case.
    if (error == EEXIST && sameFile(from, to))
        error = ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    if (error == EEXIST) {
        result.lines << QStringLiteral("Warning: not renamed ") + chdPath + QStringLiteral(" to ") + target +
                            QStringLiteral(": a file of that name exists");
        return result;
    }
    if (error != 0) {
        result.lines << QStringLiteral("Warning: could not rename ") + chdPath + QStringLiteral(" to ") + target +
                            QStringLiteral(": ") + systemReason(error);
        return result;
    }
    syncFolder(folder);
    result.path = target;
    result.renamed = true;
    result.lines << QStringLiteral("Renamed: ") + chdPath + QStringLiteral(" \u2192 ") + name;
    // Done only after a successful rename; otherwise the playlists would list a name that does not
    // exist.
    result.lines << updatePlaylists(folder, chdPath, name);
    return result;
}

// Drops control characters and puts "_" for those Windows forbids: "Game: Part 1/2?" becomes
// "Game_ Part 1_2_.chd". An empty result means that nothing usable was left, as with "...".
QString DatRename::fileName(const QString& entry) {
    QString stem;
    stem.reserve(entry.size());
    for (const QChar c : entry) {
        if (isControl(c.unicode()))
            continue;
        stem += QStringView(u"/\\:*?\"<>|").contains(c) ? QLatin1Char('_') : c;
    }
    stem = cutToBytes(stem.trimmed(), kMaxNameBytes - kSuffix.size());
    // Comes after the cut, which may itself leave a dot or blank at the end.
    chopTrailingDotsAndBlanks(stem);
    if (stem.isEmpty())
        return {};
    if (isDeviceName(stem))
        stem.prepend(QLatin1Char('_'));
    // The "_" put before a device name can push a full stem over the limit: 251 + 1 + 4 bytes make
    // 256, so it is cut once more.
    if (stem.toUtf8().size() + kSuffix.size() > kMaxNameBytes) {
        stem = cutToBytes(stem, kMaxNameBytes - kSuffix.size());
        chopTrailingDotsAndBlanks(stem);
    }
    return stem + kSuffix;
}
