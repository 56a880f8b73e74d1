#include "services/files/disc_set_playlist.h"

#include "services/files/file_publisher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>

namespace {

struct Disc {
    int number = 0;
    QString fileName;
};

} // namespace

QList<DiscSetPlaylist::Playlist> DiscSetPlaylist::plan(const QStringList& chdPaths) {
    static const QRegularExpression disc(R"(\s*\(disc\s+(\d{1,3})(?:\s+of\s+\d{1,3})?\))",
                                         QRegularExpression::CaseInsensitiveOption);
    QMap<QString, QList<Disc>> byTitle; // key: folder + '/' + title
    QStringList order;
    for (const QString& path : chdPaths) {
        const QFileInfo info(path);
        const QString stem = info.completeBaseName();
        const QRegularExpressionMatch match = disc.match(stem);
        if (!match.hasMatch())
            continue;
        const QString title = stem.left(match.capturedStart()) + stem.mid(match.capturedEnd());
        if (title.isEmpty())
            continue;
        const QString key = QDir(info.path()).filePath(title);
        if (!byTitle.contains(key))
            order.append(key);
        byTitle[key].append({match.captured(1).toInt(), info.fileName()});
    }
    QList<Playlist> playlists;
    for (const QString& key : order) {
        QList<Disc> discs = byTitle.value(key);
        std::stable_sort(discs.begin(), discs.end(), [](const Disc& a, const Disc& b) { return a.number < b.number; });
        const bool distinct = std::adjacent_find(discs.begin(), discs.end(), [](const Disc& a, const Disc& b) {
                                  return a.number == b.number;
                              }) == discs.end();
        if (discs.size() < 2 || !distinct)
            continue;
        Playlist playlist{key + ".m3u", {}};
        for (const Disc& d : discs)
            playlist.entries.append(d.fileName);
        playlists.append(playlist);
    }
    return playlists;
}

QList<DiscSetPlaylist::Outcome> DiscSetPlaylist::write(const QStringList& chdPaths, const QStringList& madeByEngine) {
    QList<Outcome> outcomes;
    for (const Playlist& playlist : plan(chdPaths)) {
        if (madeByEngine.contains(playlist.path))
            continue;
        Outcome outcome{playlist.path, false, {}};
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
