#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

#include <optional>

// What one line of an .m3u playlist names: a file by its name or by a path from the playlist's folder (either
// slash), or nothing for a blank line or a comment.
namespace PlaylistLines {

// The absolute, clean path the line names, read from a playlist in `folder`; empty for none.
QString target(const QByteArray& line, const QDir& folder);
// The line with `newName` in place of the file name it ends with, when it names `oldPath` (absolute and clean) and
// the renamed file stays in that folder; none for any other line. Blanks around the name are kept.
std::optional<QByteArray> renamed(const QByteArray& line, const QDir& folder, const QString& oldPath,
                                  const QString& newName);

} // namespace PlaylistLines
