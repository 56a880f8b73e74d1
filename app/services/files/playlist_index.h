#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// The .m3u playlists of the folders a job renames files in, each folder's read once, so that a rename reads and
// writes only the playlists that list the renamed file, however many renames and playlists there are. Lives on
// the job's thread.
class PlaylistIndex {
public:
    // Points every line naming `oldPath` in the playlists of `folders` at `newPath`, a new name in the same folder.
    // Each playlist is changed under its lock from its contents at that moment (see PlaylistFile). The lines to
    // show: "Updated playlist: <path>", and warnings for playlists that could not be read or written.
    QStringList renamed(const QString& oldPath, const QString& newPath, const QStringList& folders);
    // Reads the playlists of the folders not read yet; the warnings of those that cannot be read.
    QStringList read(const QStringList& folders);
    // Some playlist of the folders read names the file.
    bool lists(const QString& path) const;

private:
    QStringList _read(const QString& folder);

    QSet<QString> _folders;                // folders read
    QHash<QString, QStringList> _listedIn; // a file's absolute, clean path -> the playlists naming it
};
