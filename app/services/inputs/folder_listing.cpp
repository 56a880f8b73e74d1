/*
 * Walks dropped paths with the POSIX directory calls and gathers files, problems and per-folder
 * listings in one FolderListing. A single Walk serves all paths of a call, and its sets of visited
 * files and folders are what stop loops and duplicates across drops. Each folder is read to its
 * end and closed before the walk goes deeper, first into its own folders and then through its
 * links.
 */
#include "services/inputs/folder_listing.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

#include "services/util/local_path.h"
#include "services/util/white_space.h"

namespace {

constexpr qint64 kProgressEvery = 1000;

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// An inode number is unique only within its device, so both are needed. Two paths with equal pairs
// are the same file, whatever their names.
struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity&) const = default;
};

size_t qHash(const Identity& identity, size_t seed = 0) {
    return qHashMulti(seed, quint64(identity.device), quint64(identity.inode));
}

} // namespace

// The walk's state: what has been reached, so that nothing is taken twice and no loop is entered.
class FolderListing::Walk {
public:
    // Only references to the result, filter and callback are kept, so all three must outlive the
    // walk.
    Walk(FolderListing& out, const Filter& take, const Progress& progress, bool recurse = true)
        : _out(out), _take(take), _progress(progress), _recurse(recurse) {}

    void dropped(const QString& path) {
        struct stat info {};
        // stat() follows links, so a dropped link counts as its target.
        if (::stat(LocalPath::toFs(path).c_str(), &info) != 0)
            return;
        if (S_ISREG(info.st_mode))
            _file(path, info, true);
        else if (S_ISDIR(info.st_mode) && _reached(info, _folders))
            _folder(path);
    }

    void finish() {
        if (_progress)
            _progress(_found);
    }

private:
    // Marks the identity as seen and returns true only the first time; the caller chooses the set
    // for files or folders.
    static bool _reached(const struct stat& info, QSet<Identity>& seen) {
        const Identity identity{info.st_dev, info.st_ino};
        if (seen.contains(identity))
            return false;
        seen.insert(identity);
        return true;
    }

    // The count includes files that are then filtered out or already taken, so progress shows
    // files found, not files kept.
    void _file(const QString& path, const struct stat& info, bool droppedItself) {
        ++_found;
        if (_progress && _found % kProgressEvery == 0)
            _progress(_found);
        // The filter runs before _reached(), so a file refused under one name is not marked as
        // seen and can still be taken under another name that passes.
        if ((droppedItself || !_take || _take(path)) && _reached(info, _files))
            _out.files.append(path);
    }

    void _problem(const QString& path, const QString& reason, bool failed = true) {
        _out.problems.append({path, reason, failed});
    }

    // Lists `path` and then, depth first, the folders in it. Its files go into the job in listing order.
    void _folder(const QString& path) {
        const std::filesystem::path fsPath = LocalPath::toFs(path);
        DIR* listing = ::opendir(fsPath.c_str());
        if (!listing) {
            _problem(path, QStringLiteral("cannot be listed: ") + systemReason(errno));
            return;
        }
        const QString prefix = LocalPath::withSeparator(path);
        ListedFolder folder{path, {}};
        // A folder's own folders are listed before the links among them, so that a link to one of them is the one
        // left out.
        std::vector<std::pair<QString, struct stat>> folders, linkedFolders;
        QStringList unreadable;
        QString unreadableReason;
        for (;;) {
            // readdir() returns null both at the end and on an error; only an errno cleared
            // beforehand tells them apart.
            errno = 0;
            const dirent* entry = ::readdir(listing);
            if (!entry) {
                if (errno != 0)
                    _problem(path, QStringLiteral("was not listed to its end: ") + systemReason(errno));
                break;
            }
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            const QString text = LocalPath::fromFs(name);
            const QString child = prefix + text;
            // "own" describes the entry itself, "info" what it leads to; they are the same unless
            // the entry is a link.
            struct stat own {
            }, info{};
            // Looking the raw name up in the open folder avoids a detour through text, which could
            // alter a name that is not UTF-8.
            if (::fstatat(dirfd(listing), name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
                unreadableReason = systemReason(errno);
                unreadable << text;
                continue;
            }
            const bool link = S_ISLNK(own.st_mode);
            if (link && ::fstatat(dirfd(listing), name.c_str(), &info, 0) != 0) {
                _problem(child, QStringLiteral("the link leads nowhere (") + systemReason(errno) + ')', false);
                continue;
            }
            if (!link)
                info = own;
            if (S_ISREG(info.st_mode)) {
                // Recorded before the filter and the duplicate check, so later lookups see every
                // regular file that could be read here, even those the job does not take.
                folder.files.push_back({name, text});
                // A name that does not survive the trip to text and back cannot be found again
                // from its QString, so it is marked.
                if (LocalPath::toFs(text).native() != name)
                    _out.untellable.insert(child);
                _file(child, info, false);
            } else if (S_ISDIR(info.st_mode) && _recurse) {
                (link ? linkedFolders : folders).emplace_back(child, info);
            }
        }
        ::closedir(listing);
        // Unreadable entries make one problem for the folder rather than one each; the reason
        // shown is that of the last.
        if (!unreadable.isEmpty())
            _out.problems.append(
                {path,
                 QStringLiteral("%1 of its entries cannot be read: %2").arg(unreadable.size()).arg(unreadableReason),
                 true, unreadable});
        _out.folders.push_back(std::move(folder));
        // Reports after each folder too, so small folders show progress before the next thousand
        // files.
        if (_progress)
            _progress(_found);
        // The listing is already closed, so a deep tree does not hold one open handle per level.
        for (const auto& [inner, info] : folders)
            if (_reached(info, _folders))
                _folder(inner);
        // If "b" links to its neighbour "a", "a" was walked above, so the link adds a note and no
        // files. A link to a folder not yet reached is walked like any other.
        for (const auto& [inner, info] : linkedFolders) {
            if (_reached(info, _folders))
                _folder(inner);
            else
                _problem(inner, QStringLiteral("the link leads to a folder listed already"), false);
        }
    }

    FolderListing& _out;
    const Filter& _take;
    const Progress& _progress;
    const bool _recurse;
    // Shared by all dropped paths of one walk and never cleared, so a folder inside another
    // dropped folder is listed once.
    QSet<Identity> _folders;
    QSet<Identity> _files;
    qint64 _found = 0;
};

FolderListing FolderListing::list(const QStringList& paths, const Filter& take, const Progress& progress,
                                  bool exactPaths) {
    FolderListing out;
    Walk walk(out, take, progress);
    // Text that is empty after trimming is skipped; with exactPaths, blanks are kept as part of
    // the name.
    for (const QString& dropped : paths)
        if (const QString path = exactPaths ? dropped : trimWhiteSpace(dropped); !path.isEmpty())
            walk.dropped(path);
    walk.finish();
    return out;
}

FolderListing FolderListing::listOne(const QString& path) {
    FolderListing out;
    // The temporary filter and callback live until the end of this statement, so the walk must be
    // used within it. Turning recursion off affects only inner folders; the given one is still
    // listed.
    Walk(out, {}, {}, false).dropped(path);
    return out;
}
