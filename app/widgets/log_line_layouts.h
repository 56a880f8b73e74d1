#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <memory>
#include <unordered_map>

class QPaintDevice;
class QTextLayout;
struct LogLine;

// The laid-out text of an output log's lines, by line number, for the lines a view draws: each wrapped to the
// view's width in the log's font and coloured by its tone. A layout holds while its line's text and the width
// do; trim() keeps the cache a few screens large, whatever the length of the log.
class LogLineLayouts {
public:
    struct Entry {
        QString text;
        std::unique_ptr<QTextLayout> layout;
        qreal height = 0; // with the padding above and below
        QColor color;
    };

    explicit LogLineLayouts(QFont font);
    ~LogLineLayouts();

    // Above and below each line's text.
    static constexpr qreal kEntryPadding = 1.0;

    // The layout of line number `index`, which is `line`, for lines `width` wide; made when missing or outdated.
    const Entry& entry(qsizetype index, const LogLine& line, qreal width, const QPalette& palette,
                       QPaintDevice* device);
    // Drops every layout not within a screenful of the lines in view or of the last screenful.
    void trim(qsizetype top, qsizetype pageStep, qsizetype lineCount);
    void clear();
    qsizetype size() const { return qsizetype(_cache.size()); }
    const QFont& font() const { return _font; }

private:
    QFont _font;
    std::unordered_map<qsizetype, Entry> _cache;
    qreal _width = -1;
};
