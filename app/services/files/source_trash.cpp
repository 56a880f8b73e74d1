/*
 * Collects the discs whose sources may go and moves those files to the trash in one pass,
 * returning log lines on what moved, stayed or failed. Calls to verified() and kept() can come in
 * any order but belong before run(), since a file one disc offers may be needed by another. Both
 * store paths through identity(), which lets run() compare them as strings.
 */
#include "services/files/source_trash.h"

#include <QFile>
#include <QFileInfo>

namespace {

bool moveToTrash(const QString& path, QString& error) {
    QFile file(path);
    if (file.moveToTrash())
        return true;
    error = file.errorString();
    return false;
}

} // namespace

SourceTrash::SourceTrash(MoveToTrash move) : _move(move ? std::move(move) : MoveToTrash(moveToTrash)) {}

// Two names of one file (a link, "./") are one file.
QString SourceTrash::identity(const QString& path) {
    const QFileInfo info(path);
    // Empty when the file does not exist; the absolute path then stands in for it.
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

QList<LogLine> SourceTrash::run() {
    QList<LogLine> lines;
    // A source shared by two discs moves with the first and is skipped for the second, so it is
    // counted once and not reported as a failure.
    QSet<QString> moved;
    for (const Disc& disc : std::as_const(_discs)) {
        int count = 0;
        QStringList stayed;
        for (const QString& file : disc.sources) {
            if (moved.contains(file))
                continue;
            if (_needed.contains(file)) {
                stayed << QFileInfo(file).fileName();
                continue;
            }
            QString error;
            if (_move(file, error)) {
                moved.insert(file);
                ++count;
            } else {
                lines << LogLine::jobWithPath(QStringLiteral("Warning: "), file,
                                              QStringLiteral(" was not moved to the trash: ") + error);
            }
        }
        const QString why = QStringLiteral(" (another disc of this job that was not converted needs them)");
        // With three sources, one of them needed elsewhere, count is 2 and the line says "2 files;
        // kept: " and that name. A disc whose files all moved with earlier discs gets no line.
        if (count > 0)
            lines << LogLine::jobWithPath(
                QStringLiteral("Moved to the trash: "), disc.input,
                QStringLiteral(", %1 %2").arg(count).arg(count == 1 ? "file" : "files") +
                    (stayed.isEmpty() ? QString() : QStringLiteral("; kept: ") + stayed.join(QStringLiteral(", ")) + why));
        else if (!stayed.isEmpty())
            lines << LogLine::jobWithPath(QStringLiteral("Sources kept: "), disc.input, why);
    }
    // A second run() does not go through these discs again; the needed files stay recorded.
    _discs.clear();
    return lines;
}
