/*
 * Works out what a selection covers, whichever of its ends came first; columnsIn clips it to one
 * line, and textOf joins those pieces with line breaks.
 */
#include "widgets/log_selection.h"

#include <QTextBoundaryFinder>

std::pair<LogSelection::Position, LogSelection::Position> LogSelection::ordered() const {
    return anchor < cursor ? std::pair(anchor, cursor) : std::pair(cursor, anchor);
}

std::pair<qsizetype, qsizetype> LogSelection::columnsIn(qsizetype line, qsizetype length) const {
    const auto [start, end] = ordered();
    if (isEmpty() || line < start.line || line > end.line)
        return {0, 0};
    const qsizetype from = line == start.line ? qMin(start.column, length) : 0;
    const qsizetype to = line == end.line ? qMin(end.column, length) : length;
    return {from, qMax(from, to)};
}

QString LogSelection::textOf(const QStringList& lines) const {
    if (isEmpty())
        return {};
    const auto [start, end] = ordered();
    QString text;
    for (qsizetype line = start.line; line <= end.line && line < lines.size(); ++line) {
        const QString& whole = lines.at(line);
        const auto [from, to] = columnsIn(line, whole.size());
        if (line != start.line)
            text.append(u'\n');
        text.append(QStringView(whole).mid(from, to - from));
    }
    return text;
}

LogSelection LogSelection::wordAt(qsizetype line, const QString& text, qsizetype column) {
    const int at = int(qMin(column, text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(at);
    // Only the start of a word stays put; elsewhere the finder steps back. In "abc def", column 5
    // goes back to 4 and then on to 7.
    const bool atStart = finder.isAtBoundary() && (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem);
    const qsizetype from = atStart ? at : qMax<qsizetype>(0, finder.toPreviousBoundary());
    finder.setPosition(int(from));
    const qsizetype found = finder.toNextBoundary();
    // There is no next boundary at the end of the text, so empty text gives an empty range.
    const qsizetype to = found < 0 ? text.size() : found;
    return {{line, from}, {line, to}};
}
