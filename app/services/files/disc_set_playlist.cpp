/*
 * Turns a list of CHD paths into .m3u playlists and writes them as new files. plan() gathers the
 * names folder by folder, lets discSetsOf() form the sets within each folder, then restores the
 * job's order. write() calls plan() itself, leaves out what an engine call wrote, and passes the
 * rest to FilePublisher. A failed playlist becomes an Outcome with its error, and the loop goes
 * on.
 */
#include "services/files/disc_set_playlist.h"

#include "services/util/file_publisher.h"

#include "common/disc_set_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

QList<DiscSetPlaylist::Playlist> DiscSetPlaylist::plan(const QStringList& chdPaths) {
    // The rule is per folder; the sets come in the order their first disc appears among all the paths.
    QStringList folders;
    QHash<QString, std::vector<std::string>> namesIn;
    QHash<QString, qsizetype> firstPlace; // "<folder>/<name>" -> place in chdPaths
    for (qsizetype n = 0; n < chdPaths.size(); ++n) {
        const QFileInfo info(chdPaths[n]);
        const QString folder = info.path();
        if (!namesIn.contains(folder))
            folders << folder;
        namesIn[folder].push_back(info.fileName().toStdString());
        // A path listed twice keeps its earliest place.
        if (const QString key = QDir(folder).filePath(info.fileName()); !firstPlace.contains(key))
            firstPlace.insert(key, n);
    }
    QList<std::pair<qsizetype, Playlist>> placed;
    for (const QString& folder : std::as_const(folders)) {
        const QDir dir(folder);
        for (const tessaly::DiscSet& set : tessaly::discSetsOf(namesIn.value(folder))) {
            Playlist playlist{dir.filePath(QString::fromStdString(set.title) + QStringLiteral(".m3u")), {}};
            // One past the last index, so any disc lowers it. Discs at places 4 and 1 give 1, even
            // when the one at 4 is listed first.
            qsizetype first = chdPaths.size();
            for (const std::string& name : set.names) {
                playlist.entries << QString::fromStdString(name);
                first = std::min(first, firstPlace.value(dir.filePath(playlist.entries.back())));
            }
            placed.append({first, playlist});
        }
    }
    // Sets were collected folder by folder: places 0 and 3 from one folder, then 1 from another,
    // become 0, 1, 3.
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<Playlist> playlists;
    for (const auto& [first, playlist] : placed)
        playlists << playlist;
    return playlists;
}

QList<DiscSetPlaylist::Outcome> DiscSetPlaylist::write(const QStringList& chdPaths, const QStringList& madeByEngine) {
    QList<Outcome> outcomes;
    for (const Playlist& playlist : plan(chdPaths)) {
        // Compared as plain strings, so the path must be spelled as plan() spells it. No Outcome
        // is recorded for a skipped playlist.
        if (madeByEngine.contains(playlist.path))
            continue;
        Outcome outcome{playlist.path, false, {}};
        // exists() follows links and is false for a dangling one, hence the second test. A file
        // that appears after this check still makes publishExact() fail rather than be replaced.
        if (QFileInfo::exists(playlist.path) || QFileInfo(playlist.path).isSymLink()) {
            outcome.error = QStringLiteral("already exists; it was left as it is");
            outcomes.append(outcome);
            continue;
        }
        QByteArray text;
        for (const QString& entry : playlist.entries)
            text += entry.toUtf8() + '\n';
        const FilePublisher::Result written = FilePublisher().publishExact(playlist.path, text);
        outcome.written = written.ok();
        outcome.error = written.error;
        outcomes.append(outcome);
    }
    return outcomes;
}
