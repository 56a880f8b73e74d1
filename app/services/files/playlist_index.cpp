/*
 * Keeps a reverse map from a file's path to the .m3u playlists naming it, filled folder by folder,
 * so that a rename edits just the playlists found there. A rename first reads the folders not yet
 * seen, then takes the old path's entry, rewrites the matching lines and files the playlists under
 * the new path, where a further rename of the same file finds them. Paths from callers go through
 * cleanAbsolute(), because the map compares its keys as plain strings.
 */
#include "services/files/playlist_index.h"

#include "services/files/playlist_file.h"
#include "services/files/playlist_lines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString cleanAbsolute(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QStringList PlaylistIndex::_read(const QString& folder) {
    const QString key = cleanAbsolute(folder);
    if (_folders.contains(key))
        return {};
    // Marked before the playlists are opened, so a folder is gone through once and a later call
    // does not repeat its warnings.
    _folders.insert(key);
    const QDir dir(key);
    QStringList warnings;
    for (const QString& name : dir.entryList({QStringLiteral("*.m3u")}, QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            warnings << QStringLiteral("Warning: could not read playlist ") + path + QStringLiteral(": ") +
                            file.errorString();
            continue;
        }
        // A set, because a playlist may name one file on several lines and must still appear once
        // in that file's list.
        QSet<QString> named;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (const QString target = PlaylistLines::target(line, dir); !target.isEmpty())
                named.insert(target);
        for (const QString& target : std::as_const(named))
            _listedIn[target].append(path);
    }
    return warnings;
}

QStringList PlaylistIndex::read(const QStringList& folders) {
    QStringList warnings;
    for (const QString& folder : folders)
        warnings << _read(folder);
    return warnings;
}

bool PlaylistIndex::lists(const QString& path) const {
    return !_listedIn.value(cleanAbsolute(path)).isEmpty();
}

QStringList PlaylistIndex::renamed(const QString& oldPath, const QString& newPath, const QStringList& folders) {
    // Must come before the lookup below: a folder first seen here adds its playlists to the map.
    QStringList lines = read(folders);
    const QString from = cleanAbsolute(oldPath), to = cleanAbsolute(newPath);
    const QString newName = QFileInfo(to).fileName();
    const QStringList playlists = _listedIn.take(from);
    for (const QString& playlist : playlists) {
        const QDir dir = QFileInfo(playlist).absoluteDir();
        // The map only picks candidates. The lines are matched again in the contents read under
        // the lock, since another process may have changed them meanwhile. Splitting and joining
        // on the line feed leaves other lines, and a final line feed, as they were.
        const PlaylistFile::Result result = PlaylistFile::edit(playlist, [&](const QByteArray& current) {
            QList<QByteArray> content = current.split('\n');
            bool changed = false;
            for (QByteArray& line : content) {
                if (const std::optional<QByteArray> renamed = PlaylistLines::renamed(line, dir, from, newName)) {
                    line = *renamed;
                    changed = true;
                }
            }
            return changed ? std::optional(content.join('\n')) : std::nullopt;
        });
        _listedIn[to].append(playlist);
        if (!result.error.isEmpty())
            lines << QStringLiteral("Warning: could not update playlist ") + playlist + QStringLiteral(": ") +
                         result.error;
        else if (result.changed)
            lines << QStringLiteral("Updated playlist: ") + playlist;
    }
    return lines;
}
