/*
 * Composes log lines so that their kind, figures and the position of a named path are recorded
 * together with the text. Lines built around a known path get its position from withPath(), while
 * resultNaming() has to search for the path in a finished text. words() later cuts that marked
 * span out, so a file called "error.chd" cannot pass for the program's own words.
 */
#include "services/lines/log_line.h"

#include <cmath>

namespace {

// Percent with one decimal, halves rounded up (6.25 gives "6.3", which printf would round to even).
QString percentText(double fraction) {
    // Rounding is done on whole tenths of a percent: 0.0625 becomes 62.5, plus 0.5 is 63, and 63 /
    // 10 prints as "6.3".
    const double tenths = std::floor(fraction * 100.0 * 10.0 + 0.5);
    return QString::number(tenths / 10.0, 'f', 1);
}

LogLine withPath(LogLine::Kind kind, const QString& before, const QString& path, const QString& after) {
    LogLine line;
    line.kind = kind;
    line.text = before + path + after;
    // The offset counts QString units from the start of `text`, so it holds only while nothing is
    // put in front; for input() it is 12, the length of "Processing: ".
    line.pathStart = before.size();
    line.pathLength = path.size();
    return line;
}

} // namespace

LogLine LogLine::job(QString text) {
    LogLine line;
    line.text = std::move(text);
    return line;
}

LogLine LogLine::jobWithPath(const QString& before, const QString& path, const QString& after) {
    return withPath(Kind::job, before, path, after);
}

LogLine LogLine::input(const QString& path) {
    return withPath(Kind::input, QStringLiteral("Processing: "), path, {});
}

LogLine LogLine::engine(QString text, int level) {
    LogLine line;
    line.kind = Kind::engine;
    line.text = std::move(text);
    line.engineLevel = level;
    return line;
}

LogLine LogLine::progressOf(const ProgressMessage& figures) {
    LogLine line;
    line.kind = Kind::progress;
    line.progress = figures;
    line.text = QStringLiteral("Progress: %1%  File %2/%3")
                    .arg(percentText(figures.fileFraction), QString::number(figures.fileIndex),
                         QString::number(figures.fileCount));
    return line;
}

LogLine LogLine::result(QString text) {
    LogLine line;
    line.kind = Kind::result;
    line.text = std::move(text);
    return line;
}

LogLine LogLine::resultWithPath(const QString& before, const QString& path, const QString& after) {
    return withPath(Kind::result, before, path, after);
}

LogLine LogLine::warning(QString text) {
    LogLine line = result(std::move(text));
    line.kind = Kind::warning;
    return line;
}

LogLine LogLine::resultNaming(QString text, const QStringList& paths) {
    LogLine line = result(std::move(text));
    QStringList names;
    for (const QString& path : paths)
        names << path.mid(path.lastIndexOf(u'/') + 1);
    // Whole paths come before bare names, so a path written in full is marked in full. An empty
    // candidate is skipped because indexOf() would find it at 0 and end the search with an empty
    // mark.
    for (const QString& candidate : paths + names) {
        const qsizetype at = candidate.isEmpty() ? -1 : line.text.indexOf(candidate);
        if (at >= 0) {
            line.pathStart = at;
            line.pathLength = candidate.size();
            break;
        }
    }
    return line;
}

LogLine LogLine::end(bool succeeded) {
    LogLine line;
    line.kind = Kind::end;
    line.failed = !succeeded;
    line.text = succeeded ? QStringLiteral("Done.") : QStringLiteral("Completed with errors.");
    return line;
}

LogLine LogLine::cancelled() {
    return job(QStringLiteral("Cancelled by user."));
}

QString LogLine::words() const {
    // A zero length stands for "no path marked", the state of every line not given one.
    if (pathLength == 0)
        return text;
    return text.left(pathStart) + text.mid(pathStart + pathLength);
}
