#pragma once

#include <QString>
#include <QStringList>

#include <limits>
#include <optional>

// Which sheets beside a track file name it: the scan that ties a ".bin" to its disc when a folder is dropped, and
// that keeps a shared track out of the trash.
namespace SheetReferences {

// The first ".cue", ".gdi" or ".toc" sheet in the file's folder, in listing order, whose text (strict UTF-8) names
// the file's name as a whole word; none when no sheet does or the folder cannot be listed.
std::optional<QString> firstNaming(const QString& binPath);
// Every such sheet (at most `most`), in listing order.
QStringList sheetsNaming(const QString& binPath, qsizetype most = std::numeric_limits<qsizetype>::max());

} // namespace SheetReferences
