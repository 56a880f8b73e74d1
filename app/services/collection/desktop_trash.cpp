/*
 * Puts a file into a trash folder on the file's own volume, so that a plain rename is enough. A
 * move finds the volume, picks or makes the trash there, writes the record that claims a free
 * name, and then renames the file to that name. The places it looks in, the volume lookup among
 * them, come in as one value, so the same steps can run on substitute folders. Failures come back
 * as an outcome with a reason.
 */
#include "services/collection/desktop_trash.h"

#include "common/rename_no_replace.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxNumber = 9999;

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// System calls and the record's path share these bytes, so both name the same file.
QByteArray bytesOf(const QString& path) {
    return QFile::encodeName(path);
}

// As a file URL writes a path: every byte but the unreserved ones and "/" as %XX.
QByteArray percentEncoded(const QByteArray& path) {
    QByteArray out;
    for (const char c : path) {
        // Plain char may be signed; as an unsigned byte 0xC3 stays 195 and becomes "%C3". Padding
        // keeps two digits for small values: a newline becomes "%0A", so it cannot break the
        // record's line.
        const auto byte = uchar(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/')
            out += c;
        else
            out += '%' + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
    }
    return out;
}

// Each missing folder of `path` made with mode 0700; false with `why`.
bool makeFolders(const QString& path, QString& why) {
    // The path has to be absolute, as the walk starts at the root: "/a/b" makes "/a", then "/a/b".
    const QStringList parts = QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts);
    QString at;
    for (const QString& part : parts) {
        at += u'/' + part;
        if (::mkdir(bytesOf(at).constData(), 0700) != 0 && errno != EEXIST) {
            why = QStringLiteral("cannot create %1: %2").arg(at, systemReason(errno));
            return false;
        }
    }
    // EEXIST is also what mkdir reports for a plain file, so the end result is checked. stat
    // follows links, so a link to a folder is accepted here, unlike in ownFolder.
    struct stat info {};
    if (::stat(bytesOf(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        why = path + QStringLiteral(" is not a folder");
        return false;
    }
    return true;
}

// A trash folder of the user's own on a shared volume: made where missing, and taken only when it is a real folder
// (not a link) that the user owns.
bool ownFolder(const QString& path, uid_t uid, QString& why) {
    // Makes the last folder only; its parent must exist. Trying mkdir first leaves no gap between
    // a check and the making.
    if (::mkdir(bytesOf(path).constData(), 0700) != 0 && errno != EEXIST) {
        why = QStringLiteral("cannot create %1: %2").arg(path, systemReason(errno));
        return false;
    }
    struct stat info {};
    // lstat describes a link itself, so a link to a folder fails the S_ISDIR test below.
    if (::lstat(bytesOf(path).constData(), &info) != 0) {
        why = QStringLiteral("cannot read %1: %2").arg(path, systemReason(errno));
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != uid) {
        why = path + QStringLiteral(" is not a folder of this user's own");
        return false;
    }
    return true;
}

// The deepest folder of `path` (itself included) that exists.
QString existingPart(QString path) {
    // With "/home/u/.local" missing, "/home/u/.local/share/Trash" gives "/home/u". The second test
    // ends the walk at a path that is its own parent.
    while (!QFileInfo::exists(path) && path != QDir::cleanPath(path + QStringLiteral("/..")))
        path = QDir::cleanPath(path + QStringLiteral("/.."));
    return path;
}

} // namespace

DesktopTrash::Places DesktopTrash::Places::ofThisProcess() {
    Places places;
    places.uid = ::getuid();
    places.home = qEnvironmentVariable("HOME");
    if (places.home.isEmpty())
        if (const passwd* user = ::getpwuid(places.uid))
            places.home = QFile::decodeName(user->pw_dir);
    places.dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    places.volume = [](const QString& path) -> std::optional<dev_t> {
        struct stat info {};
        // A link is moved as a link, so the volume that counts is the one holding it, not its
        // target's.
        if (::lstat(bytesOf(path).constData(), &info) != 0)
            return std::nullopt;
        return info.st_dev;
    };
    return places;
}

DesktopTrash::DesktopTrash(Places places) : _places(std::move(places)) {}

DesktopTrash::Outcome DesktopTrash::move(const QString& given) const {
    // The record needs an absolute path. Links are not resolved, so a link given here is itself
    // what moves.
    const QString path = QDir::cleanPath(QFileInfo(given).absoluteFilePath());
    const std::optional<dev_t> volume = _places.volume(path);
    if (!volume)
        return {Outcome::Status::failed, QStringLiteral("it cannot be read"), {}};
    QString why;
    const std::optional<Trash> trash = _trashFor(path, *volume, why);
    if (!trash)
        return {Outcome::Status::noTrash, why, {}};

    // The number goes before the last suffix: "disc.tar.gz" becomes "disc.tar (2).gz". Without a
    // suffix the whole file name is the stem, so a name ending in a dot keeps that dot.
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString stem = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    // Local time as yyyy-MM-ddThh:mm:ss, which is 19 characters.
    const QByteArray record = "[Trash Info]\nPath=" + percentEncoded(bytesOf(path)) + "\nDeletionDate=" +
                              QDateTime::currentDateTime().toString(Qt::ISODate).left(19).toLatin1() + '\n';
    // A number is passed over when either its record or its file name is taken, so the two always
    // carry the same name.
    for (int n = 1; n <= kMaxNumber; ++n) {
        const QString name = n == 1 ? info.fileName() : stem + QStringLiteral(" (%1)").arg(n) + suffix;
        const QByteArray infoPath = bytesOf(trash->info + u'/' + name + QStringLiteral(".trashinfo"));
        // The record reserves the name: made exclusively, before the file moves.
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return {
                Outcome::Status::failed, QStringLiteral("cannot write its trash record: ") + systemReason(errno), {}};
        }
        // A short write counts as a failure, and the record is synced before the file moves.
        const bool written =
            ::write(fd, record.constData(), size_t(record.size())) == record.size() && ::fsync(fd) == 0;
        // Kept now because close and unlink may change errno.
        const int writeError = errno;
        ::close(fd);
        if (!written) {
            ::unlink(infoPath.constData());
            return {Outcome::Status::failed,
                    QStringLiteral("cannot write its trash record: ") + systemReason(writeError),
                    {}};
        }
        const QString target = trash->files + u'/' + name;
        // The error comes back as a value, so removing the record below cannot disturb it. EEXIST
        // means a file of that name lies in the trash without a record; the claim is dropped and
        // the next number tried.
        const int error =
            tessaly::renameNoReplace(AT_FDCWD, bytesOf(path).constData(), AT_FDCWD, bytesOf(target).constData());
        if (error == 0)
            return {Outcome::Status::moved, {}, target};
        ::unlink(infoPath.constData());
        if (error != EEXIST)
            return {Outcome::Status::failed, systemReason(error), {}};
    }
    return {Outcome::Status::failed, QStringLiteral("every name up to (%1) is taken in the trash").arg(kMaxNumber), {}};
}

std::optional<DesktopTrash::Trash> DesktopTrash::_trashFor(const QString& path, dev_t volume, QString& why) const {
    // `why` must be empty on entry, since it tells two cases apart: set, the home trash is the
    // right one but cannot be made, and the search ends; still empty, the file is on another
    // volume and the search goes on there.
    if (std::optional<Trash> home = _homeTrash(volume, why); home || !why.isEmpty())
        return home;
    const QString top = _topFolder(path, volume);
    const QString uid = QString::number(_places.uid);
    const QString shared = QDir::cleanPath(top + QStringLiteral("/.Trash"));
    struct stat info {};
    QString sharedWhy;
    // The sticky bit keeps users from removing each other's folders in the shared one; lstat makes
    // a link fail the test.
    const bool sticky =
        ::lstat(bytesOf(shared).constData(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
    // For user 1000 and top folder "/mnt/usb" this is "/mnt/usb/.Trash/1000", and the fallback is
    // "/mnt/usb/.Trash-1000". The reason the shared folder failed goes to `sharedWhy` and is
    // dropped, because the fallback may still work.
    QString folder = shared + u'/' + uid;
    if (!sticky || !ownFolder(folder, _places.uid, sharedWhy)) {
        folder = QDir::cleanPath(top + QStringLiteral("/.Trash-") + uid);
        if (!ownFolder(folder, _places.uid, why)) {
            why = QStringLiteral("no trash can be made on the volume of %1 (%2)").arg(top, why);
            return std::nullopt;
        }
    }
    Trash trash{folder + QStringLiteral("/files"), folder + QStringLiteral("/info")};
    if (!ownFolder(trash.files, _places.uid, why) || !ownFolder(trash.info, _places.uid, why)) {
        why = QStringLiteral("no trash can be made on the volume of %1 (%2)").arg(top, why);
        return std::nullopt;
    }
    return trash;
}

// The home trash when the file is on its volume; nullopt with `why` empty when it is not, set when the home trash
// cannot be made.
std::optional<DesktopTrash::Trash> DesktopTrash::_homeTrash(dev_t volume, QString& why) const {
    const QString dataHome = _places.dataHome.startsWith(u'/') ? _places.dataHome
                             : _places.home.startsWith(u'/')   ? _places.home + QStringLiteral("/.local/share")
                                                               : QString();
    if (dataHome.isEmpty())
        return std::nullopt; // no home: only the volumes' own trash
    const QString root = QDir::cleanPath(dataHome + QStringLiteral("/Trash"));
    // The trash may not exist yet, so its nearest existing folder tells which volume it would be
    // made on. An unreadable one yields nullopt, which never equals a volume and so counts as
    // another one.
    if (_places.volume(existingPart(root)) != volume)
        return std::nullopt;
    Trash trash{root + QStringLiteral("/files"), root + QStringLiteral("/info")};
    if (!makeFolders(trash.files, why) || !makeFolders(trash.info, why)) {
        why = QStringLiteral("the home trash %1 cannot be made (%2)").arg(root, why);
        return std::nullopt;
    }
    return trash;
}

QString DesktopTrash::_topFolder(const QString& path, dev_t volume) const {
    // Climbs while the parent is on the same volume: from "/mnt/usb/roms/a.chd" to "/mnt/usb" when
    // "/mnt" is another device. A parent that cannot be read ends the climb too.
    QString top = QFileInfo(path).absolutePath();
    for (QString up = QDir::cleanPath(top + QStringLiteral("/..")); up != top && _places.volume(up) == volume;
         up = QDir::cleanPath(up + QStringLiteral("/..")))
        top = up;
    return top;
}
