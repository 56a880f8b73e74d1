#include "services/files/disc_set_playlist.h"

#include "services/files/playlist_file.h"
#include "services/files/playlist_lines.h"
#include "services/model/file_kind.h"
#include "services/util/file_publisher.h"

#include "common/disc_set_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// The CHDs already in the folders of the paths, listed once per folder.
QStringList presentBeside(const QStringList& chdPaths) {
    QStringList present;
    QSet<QString> folders;
    for (const QString& path : chdPaths) {
        const QString folder = QFileInfo(path).path();
        if (folders.contains(folder))
            continue;
        folders.insert(folder);
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files))
            if (FileKind::isChd(name))
                present << dir.filePath(name);
    }
    return present;
}

// Per entry, the line of the playlist that names it (-1: none).
QList<qsizetype> linesNaming(const QList<QByteArray>& lines, const QString& folder, const QStringList& entries) {
    const QDir dir(folder);
    QHash<QString, qsizetype> entryAt;
    for (qsizetype n = 0; n < entries.size(); ++n)
        entryAt.insert(QDir::cleanPath(dir.absoluteFilePath(entries[n])), n);
    QList<qsizetype> lineOf(entries.size(), -1);
    for (qsizetype n = 0; n < lines.size(); ++n)
        if (const qsizetype entry = entryAt.value(PlaylistLines::target(lines[n], dir), -1);
            entry >= 0 && lineOf[entry] < 0)
            lineOf[entry] = n;
    return lineOf;
}

bool namesNone(const QList<qsizetype>& lineOf) {
    return std::all_of(lineOf.cbegin(), lineOf.cend(), [](qsizetype line) { return line < 0; });
}

} // namespace

QList<DiscSetPlaylist::Playlist> DiscSetPlaylist::plan(const QStringList& chdPaths, const QStringList& present) {
    // The rule is per folder; the sets come in the order their first disc appears among the job's paths.
    QStringList folders;
    QHash<QString, std::vector<std::string>> namesIn;
    QHash<QString, QSet<QString>> seenIn;
    QHash<QString, qsizetype> firstPlace; // "<folder>/<name>" -> place in chdPaths
    for (qsizetype n = 0; n < chdPaths.size(); ++n) {
        const QFileInfo info(chdPaths[n]);
        const QString folder = info.path();
        if (!namesIn.contains(folder))
            folders << folder;
        namesIn[folder].push_back(info.fileName().toStdString());
        seenIn[folder].insert(info.fileName());
        if (const QString key = QDir(folder).filePath(info.fileName()); !firstPlace.contains(key))
            firstPlace.insert(key, n);
    }
    // CHDs already there join the sets of the job's folders, each once.
    for (const QString& path : present) {
        const QFileInfo info(path);
        const QString folder = info.path();
        if (!namesIn.contains(folder) || seenIn[folder].contains(info.fileName()))
            continue;
        namesIn[folder].push_back(info.fileName().toStdString());
        seenIn[folder].insert(info.fileName());
    }
    QList<std::pair<qsizetype, Playlist>> placed;
    for (const QString& folder : std::as_const(folders)) {
        const QDir dir(folder);
        for (const tessaly::DiscSet& set : tessaly::discSetsOf(namesIn.value(folder))) {
            Playlist playlist{dir.filePath(QString::fromStdString(set.title) + QStringLiteral(".m3u")), {}};
            qsizetype first = chdPaths.size();
            for (const std::string& name : set.names) {
                playlist.entries << QString::fromStdString(name);
                first = std::min(first, firstPlace.value(dir.filePath(playlist.entries.back()), chdPaths.size()));
            }
            // A set of CHDs that were all there before is none of this job's business.
            if (first < chdPaths.size())
                placed.append({first, playlist});
        }
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<Playlist> playlists;
    for (const auto& [first, playlist] : placed)
        playlists << playlist;
    return playlists;
}

std::optional<QByteArray> DiscSetPlaylist::completed(const QByteArray& current, const QString& folder,
                                                     const QStringList& entries) {
    QList<QByteArray> lines = current.split('\n');
    const bool endsInBreak = current.endsWith('\n');
    if (endsInBreak)
        lines.removeLast();
    const QList<qsizetype> lineOf = linesNaming(lines, folder, entries);
    if (namesNone(lineOf) || !lineOf.contains(-1))
        return std::nullopt;
    // New lines end as the playlist's own do; the last line gets its break.
    const QByteArray cr = !lines.isEmpty() && lines.first().endsWith('\r') ? "\r" : "";
    if (!endsInBreak)
        lines.last() += cr;
    qsizetype firstListed = lines.size();
    for (qsizetype line : lineOf)
        if (line >= 0)
            firstListed = std::min(firstListed, line);
    QList<std::pair<qsizetype, QByteArray>> inserts; // (before this line, text), in disc order
    qsizetype previous = -1;
    for (qsizetype entry = 0; entry < entries.size(); ++entry) {
        if (lineOf[entry] >= 0)
            previous = lineOf[entry];
        else
            inserts.append({previous >= 0 ? previous + 1 : firstListed, entries[entry].toUtf8() + cr});
    }
    std::stable_sort(inserts.begin(), inserts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QByteArray> out;
    qsizetype next = 0;
    for (qsizetype n = 0; n <= lines.size(); ++n) {
        while (next < inserts.size() && inserts[next].first == n)
            out << inserts[next++].second;
        if (n < lines.size())
            out << lines[n];
    }
    return out.join('\n') + '\n';
}

QList<DiscSetPlaylist::Outcome> DiscSetPlaylist::write(const QStringList& chdPaths, const QStringList& madeByEngine) {
    QList<Outcome> outcomes;
    for (const Playlist& playlist : plan(chdPaths, presentBeside(chdPaths))) {
        if (madeByEngine.contains(playlist.path))
            continue;
        Outcome outcome{playlist.path, Outcome::Kind::failed, {}};
        const QFileInfo info(playlist.path);
        if (info.exists() || info.isSymLink()) {
            bool listsNone = false;
            const PlaylistFile::Result result = PlaylistFile::edit(playlist.path, [&](const QByteArray& current) {
                listsNone = namesNone(linesNaming(current.split('\n'), info.absolutePath(), playlist.entries));
                return completed(current, info.absolutePath(), playlist.entries);
            });
            if (!result.error.isEmpty())
                outcome.error = result.error;
            else if (listsNone)
                outcome.error = QStringLiteral("already exists; it was left as it is");
            else
                outcome.kind = result.changed ? Outcome::Kind::updated : Outcome::Kind::unchanged;
            outcomes.append(outcome);
            continue;
        }
        QByteArray text;
        for (const QString& entry : playlist.entries)
            text += entry.toUtf8() + '\n';
        const FilePublisher::Result written = FilePublisher().publishExact(playlist.path, text);
        outcome.kind = written.ok() ? Outcome::Kind::written : Outcome::Kind::failed;
        outcome.error = written.error;
        outcomes.append(outcome);
    }
    return outcomes;
}
