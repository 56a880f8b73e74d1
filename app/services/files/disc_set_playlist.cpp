#include "services/files/disc_set_playlist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryFile>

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

QList<DiscSetPlaylist::Outcome> DiscSetPlaylist::write(const QStringList& chdPaths) {
    QList<Outcome> outcomes;
    for (const Playlist& playlist : plan(chdPaths)) {
        Outcome outcome{playlist.path, false, {}};
        if (QFileInfo::exists(playlist.path) || QFileInfo(playlist.path).isSymLink()) {
            outcome.error = QStringLiteral("already exists; it was left as it is");
            outcomes.append(outcome);
            continue;
        }
        QTemporaryFile temporary(QFileInfo(playlist.path).dir().filePath(QStringLiteral(".playlist-XXXXXX.tmp")));
        QByteArray text;
        for (const QString& entry : playlist.entries)
            text += entry.toUtf8() + '\n';
        if (!temporary.open() || temporary.write(text) != text.size() || !temporary.flush()) {
            outcome.error = temporary.errorString();
        } else {
            temporary.close();
            // QFile::rename never replaces an existing file.
            if (QFile::rename(temporary.fileName(), playlist.path)) {
                temporary.setAutoRemove(false);
                outcome.written = true;
            } else {
                outcome.error = QFileInfo::exists(playlist.path) ? QStringLiteral("appeared meanwhile; it was kept")
                                                                 : QStringLiteral("cannot be written");
            }
        }
        outcomes.append(outcome);
    }
    return outcomes;
}
