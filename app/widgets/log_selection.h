#pragma once

#include <QString>
#include <QStringList>

#include <compare>
#include <utility>

// A selection in the output log's text, from where it was started (the anchor) to where it was extended (the
// cursor); either may come first. Empty when both are the same place.
struct LogSelection {
    // A place in the text: a line and a character offset in it.
    struct Position {
        qsizetype line = 0;
        qsizetype column = 0;
        auto operator<=>(const Position&) const = default;
    };

    Position anchor;
    Position cursor;

    bool isEmpty() const { return anchor == cursor; }
    // The two ends, the earlier first.
    std::pair<Position, Position> ordered() const;
    // The selected part of `line`, whose text is `length` characters long, as [from, to); empty when the
    // selection does not reach it.
    std::pair<qsizetype, qsizetype> columnsIn(qsizetype line, qsizetype length) const;
    // The selected text of `lines`, the pieces of several lines joined by line feeds.
    QString textOf(const QStringList& lines) const;

    // The word of `text`, the text of `line`, around `column`.
    static LogSelection wordAt(qsizetype line, const QString& text, qsizetype column);
};
