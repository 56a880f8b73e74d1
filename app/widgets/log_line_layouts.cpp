#include "widgets/log_line_layouts.h"

#include "services/lines/line_tone.h"
#include "services/lines/log_line.h"
#include "widgets/line_colors.h"

#include <QTextLayout>

LogLineLayouts::LogLineLayouts(QFont font) : _font(std::move(font)) {}

LogLineLayouts::~LogLineLayouts() = default;

const LogLineLayouts::Entry& LogLineLayouts::entry(qsizetype index, const LogLine& line, qreal width,
                                                   const QPalette& palette, QPaintDevice* device) {
    const QString& text = line.text;
    if (width != _width) {
        _cache.clear();
        _width = width;
    }
    Entry& entry = _cache[index];
    // Lines change in place (the live progress line), so a cached layout holds only while its text does.
    if (entry.layout && entry.text == text)
        return entry;

    entry.text = text;
    entry.layout = std::make_unique<QTextLayout>(text, _font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    entry.layout->setTextOption(option);
    entry.layout->setCacheEnabled(true);
    qreal y = 0;
    entry.layout->beginLayout();
    for (QTextLine row = entry.layout->createLine(); row.isValid(); row = entry.layout->createLine()) {
        row.setLineWidth(width);
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    entry.layout->endLayout();
    entry.height = y + 2 * kEntryPadding;
    entry.color = LineColors::of(lineTone(line), palette);
    return entry;
}

void LogLineLayouts::trim(qsizetype top, qsizetype pageStep, qsizetype lineCount) {
    // Keep what is in view and the last screenful (which every append lays out), each with a screenful of
    // margin, so scrolling back and forth reuses layouts.
    const qsizetype span = qMax<qsizetype>(64, pageStep);
    if (size() <= 6 * span)
        return;
    const qsizetype tail = lineCount - 2 * span;
    for (auto it = _cache.begin(); it != _cache.end();) {
        const qsizetype line = it->first;
        const bool near = (line >= top - span && line <= top + 2 * span) || line >= tail;
        it = near ? std::next(it) : _cache.erase(it);
    }
}

void LogLineLayouts::clear() {
    _cache.clear();
    _width = -1;
}
