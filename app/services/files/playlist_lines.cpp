/*
 * Resolves a playlist line to the absolute path it names, and rewrites the line when that path is
 * the renamed file's old one.
 */
#include "services/files/playlist_lines.h"

#include <QFileInfo>

namespace {

QString cleanTarget(const QDir& folder, const QString& path) {
    return QDir::cleanPath(folder.absoluteFilePath(path));
}

} // namespace

QString PlaylistLines::target(const QByteArray& line, const QDir& folder) {
    const QString core = QString::fromUtf8(line).trimmed();
    if (core.isEmpty() || core.startsWith(QLatin1Char('#')))
        return {};
    QString slashed = core;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return cleanTarget(folder, slashed);
}

std::optional<QByteArray> PlaylistLines::renamed(const QByteArray& line, const QDir& folder, const QString& oldPath,
                                                 const QString& newName) {
    const QString text = QString::fromUtf8(line);
    const QString core = text.trimmed();
    if (target(line, folder) != oldPath)
        return std::nullopt;
    // With old name a.cue and new name b.cue, "sub\a.cue" keeps its folder part and its backslash
    // and becomes "sub\b.cue".
    const QString oldName = QFileInfo(oldPath).fileName();
    // Finds where the trimmed part begins, so that what surrounds it can be put back: for "
    // a.cue" followed by a carriage return, start is 2 and both the blanks and the carriage return
    // survive.
    const qsizetype start = text.indexOf(core);
    // A line that spells the name another way (through a link, say) names the new file by its path from here.
    const QString newCore = core.endsWith(oldName)
                                ? core.left(core.size() - oldName.size()) + newName
                                : folder.relativeFilePath(QFileInfo(oldPath).dir().filePath(newName));
    return (text.left(start) + newCore + text.mid(start + core.size())).toUtf8();
}
