#include "widgets/log_view.h"

#include "services/output_log.h"
#include "theme/theme_roles.h"
#include "widgets/log_view_accessible.h"
#include "widgets/output_display.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

namespace {
constexpr qreal kSidePadding = 8.0;
constexpr qreal kEntryPadding = 1.0;
constexpr int kAutoScrollMs = 50;
} // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent), _autoScrollTimer(new QTimer(this)) {
    QAccessible::installFactory(&LogViewAccessible::create);
    _lineFont = QFont(QStringLiteral("monospace"));
    _lineFont.setStyleHint(QFont::Monospace);
    _lineFont.setPixelSize(13);

    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(1);
    setAccessibleName(tr("Output log"));

    _autoScrollTimer->setInterval(kAutoScrollMs);
    connect(_autoScrollTimer, &QTimer::timeout, this, &LogView::_autoScroll);
}

LogView::~LogView() = default;

void LogView::setLog(const OutputLog* log) {
    if (log == _log)
        return;
    if (_log)
        disconnect(_log, nullptr, this, nullptr);
    _log = log;
    if (_log) {
        connect(_log, &OutputLog::changed, this, &LogView::_onLogChanged);
        connect(_log, &QObject::destroyed, this, &LogView::_onLogChanged, Qt::QueuedConnection);
    }
    _dropCache();
    clearSelection();
    _onLogChanged();
}

qsizetype LogView::lineCount() const {
    return _log ? _log->size() : 0;
}

QString LogView::lastLine() const {
    return lineCount() > 0 ? _log->lines().last() : QString();
}

void LogView::_onLogChanged() {
    const qsizetype count = lineCount();
    if (_anchor.line >= count || _cursor.line >= count)
        clearSelection();
    setVerticalScrollBarPolicy(count > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    _updateRange();
    viewport()->update();
    _notifyAccessibility();
}

void LogView::setEmptyText(const QString& text) {
    _emptyText = text;
    if (lineCount() == 0)
        viewport()->update();
}

qreal LogView::_textWidth() const {
    return qMax<qreal>(16.0, viewport()->width() - 2 * kSidePadding);
}

void LogView::_dropCache() {
    _cache.clear();
    _cachedWidth = -1;
}

const LogView::Entry& LogView::_entry(qsizetype line) const {
    const qreal width = _textWidth();
    if (width != _cachedWidth) {
        _cache.clear();
        _cachedWidth = width;
    }
    const QString& text = _log->lines().at(line);
    Entry& entry = _cache[line];
    // Lines change in place (the live progress line), so a cached layout holds only while its text does.
    if (entry.layout && entry.text == text)
        return entry;

    entry.text = text;
    entry.layout = std::make_unique<QTextLayout>(text, _lineFont, viewport());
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
    entry.color = OutputDisplay::colorForLine(text, palette());
    return entry;
}

void LogView::_trimCache() const {
    // Keep what is in view and the last screenful (which every append lays out), each with a screenful of
    // margin, so scrolling back and forth reuses layouts while the cache stays a few screens large.
    const qsizetype span = qMax(64, verticalScrollBar()->pageStep());
    if (qsizetype(_cache.size()) <= 6 * span)
        return;
    const qsizetype top = verticalScrollBar()->value();
    const qsizetype tail = lineCount() - 2 * span;
    for (auto it = _cache.begin(); it != _cache.end();) {
        const qsizetype line = it->first;
        const bool near = (line >= top - span && line <= top + 2 * span) || line >= tail;
        it = near ? std::next(it) : _cache.erase(it);
    }
}

void LogView::_updateRange() {
    QScrollBar* bar = verticalScrollBar();
    const qsizetype count = lineCount();
    if (count == 0) {
        bar->setRange(0, 0);
        return;
    }
    // The last top line is the first one from which everything to the end fits; only the last screenful
    // is laid out to find it.
    const qreal height = viewport()->height();
    qreal total = 0;
    qsizetype line = count - 1;
    for (; line >= 0; --line) {
        total += _entry(line).height;
        if (total > height)
            break;
    }
    const qsizetype lastTop = line < 0 ? 0 : qMin(line + 1, count - 1);
    bar->setRange(0, int(qMin<qsizetype>(lastTop, INT_MAX)));
    bar->setPageStep(int(qBound<qsizetype>(1, count - lastTop, qsizetype(INT_MAX))));
    _trimCache();
}

std::vector<LogView::Placement> LogView::_placements() const {
    std::vector<Placement> placements;
    const qsizetype count = lineCount();
    if (count == 0)
        return placements;
    const QScrollBar* bar = verticalScrollBar();
    const qreal height = viewport()->height();
    const qsizetype top = qBound<qsizetype>(0, qsizetype(bar->value()), count - 1);
    const bool atEnd = top >= bar->maximum() && (bar->maximum() > 0 || _entry(count - 1).height > height);
    if (!atEnd) {
        qreal y = 0;
        for (qsizetype line = top; line < count && y < height; ++line) {
            const Entry& entry = _entry(line);
            placements.push_back({line, y, &entry});
            y += entry.height;
        }
    } else {
        // At the end the last line's bottom meets the viewport's bottom; the top line may show in part.
        qreal y = height;
        for (qsizetype line = count - 1; line >= 0 && y > 0; --line) {
            const Entry& entry = _entry(line);
            y -= entry.height;
            placements.push_back({line, y, &entry});
        }
        std::reverse(placements.begin(), placements.end());
    }
    return placements;
}

qsizetype LogView::firstVisibleLine() const {
    const std::vector<Placement> placements = _placements();
    return placements.empty() ? 0 : placements.front().line;
}

QStringList LogView::visibleLines() const {
    QStringList lines;
    for (const Placement& placement : _placements())
        lines.append(placement.entry->text);
    return lines;
}

void LogView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QPalette& pal = palette();
    if (lineCount() == 0) {
        painter.setPen(ThemeRoles::onSurfaceVariant(pal));
        painter.setFont(font());
        painter.drawText(viewport()->rect().adjusted(int(kSidePadding), 0, -int(kSidePadding), 0),
                         Qt::AlignCenter | Qt::TextWordWrap, _emptyText);
        return;
    }

    const std::vector<Placement> placements = _placements();
    const auto [start, end] = _orderedSelection();
    QTextCharFormat selectedFormat;
    QColor selection = ThemeRoles::primary(pal);
    selection.setAlphaF(0.4f);
    selectedFormat.setBackground(selection);

    for (const Placement& placement : placements) {
        const Entry& entry = *placement.entry;
        QList<QTextLayout::FormatRange> ranges;
        if (hasSelection() && placement.line >= start.line && placement.line <= end.line) {
            const qsizetype from = placement.line == start.line ? qMin(start.column, entry.text.size()) : 0;
            const qsizetype to = placement.line == end.line ? qMin(end.column, entry.text.size()) : entry.text.size();
            if (to > from)
                ranges.append({int(from), int(to - from), selectedFormat});
        }
        painter.setPen(entry.color);
        entry.layout->draw(&painter, QPointF(kSidePadding, placement.top + kEntryPadding), ranges);
    }
    _trimCache();
}

void LogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    _updateRange();
}

void LogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        _dropCache();
        _updateRange();
        viewport()->update();
    }
}

void LogView::scrollContentsBy(int, int) {
    viewport()->update();
}

std::pair<LogView::TextPosition, LogView::TextPosition> LogView::_orderedSelection() const {
    return _anchor < _cursor ? std::pair(_anchor, _cursor) : std::pair(_cursor, _anchor);
}

LogView::TextPosition LogView::positionAt(const QPoint& point) const {
    const std::vector<Placement> placements = _placements();
    if (placements.empty())
        return {};
    if (point.y() < placements.front().top)
        return {placements.front().line, 0};
    for (const Placement& placement : placements) {
        if (point.y() >= placement.top + placement.entry->height)
            continue;
        const QTextLayout& layout = *placement.entry->layout;
        const qreal y = point.y() - placement.top - kEntryPadding;
        QTextLine row = layout.lineAt(0);
        for (int i = 0; i < layout.lineCount(); ++i) {
            row = layout.lineAt(i);
            if (y < row.y() + row.height())
                break;
        }
        return {placement.line, row.xToCursor(point.x() - kSidePadding)};
    }
    return {placements.back().line, placements.back().entry->text.size()};
}

QPoint LogView::pointAt(const TextPosition& position) const {
    for (const Placement& placement : _placements()) {
        if (placement.line != position.line)
            continue;
        const QTextLayout& layout = *placement.entry->layout;
        const QTextLine row = layout.lineForTextPosition(int(position.column));
        if (!row.isValid())
            return {};
        const qreal x = row.cursorToX(int(position.column)) + kSidePadding;
        const qreal y = placement.top + kEntryPadding + row.y() + row.height() / 2;
        return QPointF(x, y).toPoint();
    }
    return {};
}

QString LogView::selectedText() const {
    if (!hasSelection())
        return {};
    const auto [start, end] = _orderedSelection();
    QString text;
    for (qsizetype line = start.line; line <= end.line && line < lineCount(); ++line) {
        const QString& whole = _log->lines().at(line);
        const qsizetype from = line == start.line ? qMin(start.column, whole.size()) : 0;
        const qsizetype to = line == end.line ? qMin(end.column, whole.size()) : whole.size();
        if (line != start.line)
            text.append(u'\n');
        text.append(QStringView(whole).mid(from, to - from));
    }
    return text;
}

void LogView::selectAll() {
    const qsizetype count = lineCount();
    if (count == 0)
        return;
    _anchor = {0, 0};
    _cursor = {count - 1, _log->lines().last().size()};
    viewport()->update();
}

void LogView::clearSelection() {
    if (!hasSelection() && _anchor == TextPosition{})
        return;
    _anchor = _cursor = {};
    viewport()->update();
}

void LogView::copy() const {
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void LogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const TextPosition position = positionAt(event->position().toPoint());
    if (!(event->modifiers() & Qt::ShiftModifier))
        _anchor = position;
    _cursor = position;
    _selecting = true;
    _dragPoint = event->position().toPoint();
    viewport()->update();
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
    if (!_selecting)
        return;
    _dragPoint = event->position().toPoint();
    _cursor = positionAt(_dragPoint);
    viewport()->update();
    // Dragging past an edge keeps scrolling that way, one line per tick, and extends the selection.
    const bool outside = _dragPoint.y() < 0 || _dragPoint.y() > viewport()->height();
    if (outside && !_autoScrollTimer->isActive())
        _autoScrollTimer->start();
    else if (!outside)
        _autoScrollTimer->stop();
}

void LogView::_autoScroll() {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + (_dragPoint.y() < 0 ? -1 : 1));
    _cursor = positionAt(_dragPoint);
    viewport()->update();
}

void LogView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_selecting) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    _selecting = false;
    _autoScrollTimer->stop();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || lineCount() == 0)
        return;
    // A double click selects the word under the pointer.
    const TextPosition position = positionAt(event->position().toPoint());
    const QString& text = _log->lines().at(position.line);
    const int column = int(qMin(position.column, text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(column);
    const bool atStart = finder.isAtBoundary() && (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem);
    const qsizetype from = atStart ? column : qMax<qsizetype>(0, finder.toPreviousBoundary());
    finder.setPosition(int(from));
    const qsizetype found = finder.toNextBoundary();
    const qsizetype to = found < 0 ? text.size() : found;
    _anchor = {position.line, from};
    _cursor = {position.line, to};
    _selecting = false;
    viewport()->update();
}

void LogView::keyPressEvent(QKeyEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::MoveToStartOfDocument || event->key() == Qt::Key_Home) {
        bar->setValue(0);
    } else if (event == QKeySequence::MoveToEndOfDocument || event->key() == Qt::Key_End) {
        bar->setValue(bar->maximum());
    } else {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("Copy"), this, &LogView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    menu.addSeparator();
    QAction* selectAllAction = menu.addAction(tr("Select All"), this, &LogView::selectAll);
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setEnabled(lineCount() > 0);
    menu.exec(event->globalPos());
}

void LogView::_notifyAccessibility() {
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent description(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&description);
}
