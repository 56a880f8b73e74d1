/*
 * Collects, disc by disc, which source files may go to the trash and which must stay, and moves
 * nothing until run() is called. verified() and kept() only fill lists, so every kept() call has
 * to come before run(), or a file shared with a failed disc could already be gone. Paths are
 * reduced to one identity first, so that the two lists can be compared as plain strings.
 */
#include "services/collection/source_trash.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

bool moveToTrash(const QString& path, QString& error) {
    QFile file(path);
    if (file.moveToTrash())
        return true;
    error = file.errorString();
    return false;
}

} // namespace

SourceTrash::SourceTrash(MoveToTrash move, SheetsNaming sheetsNaming)
    : _move(move ? std::move(move) : MoveToTrash(moveToTrash)), _sheetsNaming(std::move(sheetsNaming)) {}

// Two names of one file (a link, "./") are one file.
QString SourceTrash::identity(const QString& path) {
    // canonicalFilePath() is empty for a file that does not exist, hence the fallback to the
    // absolute path.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

void SourceTrash::verified(const QString& input, const QStringList& sources) {
    QStringList files;
    for (const QString& source : sources)
        if (const QString file = identity(source); !files.contains(file))
            files << file;
    _discs.append({input, files});
}

void SourceTrash::kept(const QStringList& sources) {
    for (const QString& source : sources)
        _needed.insert(identity(source));
}

// A sheet that was not converted here may be a disc that failed before its engine call named its files.
bool SourceTrash::_namedElsewhere(const QString& file, const QSet<QString>& verifiedInputs) const {
    if (!_sheetsNaming)
        return false;
    // A file stays as soon as one sheet naming it is not the input of a verified disc; with no
    // sheets found, nothing holds it back.
    const QStringList sheets = _sheetsNaming(file);
    return std::any_of(sheets.cbegin(), sheets.cend(),
                       [&verifiedInputs](const QString& sheet) { return !verifiedInputs.contains(identity(sheet)); });
}

QList<LogLine> SourceTrash::run(const std::function<bool()>& stopped) {
    QList<LogLine> lines;
    _discsGiven = _discs.size();
    _discsDone = 0;
    // Shared by all discs of the run, so a file that two verified discs list is moved once and
    // counted for the first of them.
    QSet<QString> moved;
    QSet<QString> verifiedInputs;
    for (const Disc& disc : std::as_const(_discs))
        verifiedInputs.insert(identity(disc.input));
    for (const Disc& disc : std::as_const(_discs)) {
        // Asked only between discs: a disc that was begun is gone through to its last file.
        if (stopped && stopped())
            break;
        ++_discsDone;
        int count = 0;
        QStringList stayed;
        for (const QString& file : disc.sources) {
            if (moved.contains(file))
                continue;
            if (_needed.contains(file) || _namedElsewhere(file, verifiedInputs)) {
                stayed << QFileInfo(file).fileName();
                continue;
            }
            QString error;
            // A failed move is not entered in `moved`, so a later disc that lists the same file
            // tries it again.
            if (_move(file, error)) {
                moved.insert(file);
                ++count;
            } else {
                lines << LogLine::jobWithPath(QStringLiteral("Warning: "), file,
                                              QStringLiteral(" was not moved to the trash: ") + error);
            }
        }
        const QString why = QStringLiteral(" (another disc that was not converted reads them)");
        // With one file moved and b.bin needed elsewhere, the line ends in ", 1 file; kept: b.bin"
        // and the reason. A disc whose files all went with earlier discs gets no line.
        if (count > 0)
            lines << LogLine::jobWithPath(
                QStringLiteral("Moved to the trash: "), disc.input,
                QStringLiteral(", %1 %2").arg(count).arg(count == 1 ? "file" : "files") +
                    (stayed.isEmpty() ? QString()
                                      : QStringLiteral("; kept: ") + stayed.join(QStringLiteral(", ")) + why));
        else if (!stayed.isEmpty())
            lines << LogLine::jobWithPath(QStringLiteral("Sources kept: "), disc.input, why);
    }
    // Discs left over after a stop are dropped too, so a second run() does not take them up; the
    // files in `_needed` stay protected.
    _discs.clear();
    return lines;
}
