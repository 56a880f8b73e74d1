/*
 * Draws an output log from the scrollbar's position and turns pointer and key input into a text
 * selection. A log change or a resize runs _updateRange(), which measures lines back from the end
 * to set the scrollbar. Painting, hit testing and the visible-line queries all go through
 * _placements(), which turns the bar's value into lines with pixel tops. Layouts are made on
 * demand in _layouts, which is trimmed after a range update or a paint. Placements point into that
 * cache, so they must not be kept across a trim or a clear.
 */
#include "widgets/log_view.h"

#include "services/lines/output_log.h"
#include "theme/theme_roles.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

namespace {
constexpr qreal kSidePadding = 8.0;
constexpr qreal kEntryPadding = LogLineLayouts::kEntryPadding;
// One line per tick, so a drag held past an edge scrolls at most 20 lines a second.
constexpr int kAutoScrollMs = 50;

QFont monospaceLineFont() {
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(13);
    return font;
}

} // namespace

LogView::LogView(QWidget* parent)
    : QAbstractScrollArea(parent), _layouts(monospaceLineFont()), _autoScrollTimer(new QTimer(this)) {
    // Installed before anything can ask for this view's accessible interface. Qt ignores a factory
    // it already has, so each new view may repeat the call.
    QAccessible::installFactory(&LogViewAccessible::create);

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
        // The queued call runs from the event loop, once the log's destructor is over. _log is a
        // QPointer and reads as null by then, so lineCount() gives 0 and the view falls back to
        // its hint.
        connect(_log, &QObject::destroyed, this, &LogView::_onLogChanged, Qt::QueuedConnection);
    }
    // Layouts and selection are keyed by line number alone, so those of the old log would
    // otherwise be applied to the new one's lines.
    _layouts.clear();
    clearSelection();
    _onLogChanged();
}

qsizetype LogView::lineCount() const {
    return _log ? _log->size() : 0;
}

QString LogView::lastLine() const {
    return lineCount() > 0 ? _log->at(lineCount() - 1).text : QString();
}

void LogView::_onLogChanged() {
    const qsizetype count = lineCount();
    // A log that shrank may leave an end of the selection on a line that no longer exists; the
    // whole selection goes then, not just that end.
    if (_selection.anchor.line >= count || _selection.cursor.line >= count)
        clearSelection();
    // The policy is set before the range: showing the bar can narrow the viewport, and the line
    // heights measured by _updateRange() depend on that width.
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

// The floor of 16 keeps a positive wrap width in a very narrow view: a viewport 20 wide would
// leave 4 after the padding.
qreal LogView::_textWidth() const {
    return qMax<qreal>(16.0, viewport()->width() - 2 * kSidePadding);
}

// Needs a log and a line below lineCount(), since _log is read unchecked.
const LogView::Entry& LogView::_entry(qsizetype line) const {
    return _layouts.entry(line, _log->at(line), _textWidth(), palette(), viewport());
}

void LogView::_trimCache() const {
    _layouts.trim(verticalScrollBar()->value(), verticalScrollBar()->pageStep(), lineCount());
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
    // Scroll bars count in int while lines are qsizetype, hence the caps here and on the page
    // step.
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
    // A maximum of 0 also occurs when the whole log fits, and then it must stay aligned to the
    // top. It is aligned to the bottom only if the last line alone is taller than the viewport, so
    // that its end can be seen.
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
    QTextCharFormat selectedFormat;
    QColor selection = ThemeRoles::primary(pal);
    selection.setAlphaF(0.4f);
    selectedFormat.setBackground(selection);

    for (const Placement& placement : placements) {
        const Entry& entry = *placement.entry;
        QList<QTextLayout::FormatRange> ranges;
        // Columns 3 to 8 become a range starting at 3 with length 5. The format sets only a
        // background, so selected text keeps the line's own colour.
        const auto [from, to] = _selection.columnsIn(placement.line, entry.text.size());
        if (to > from)
            ranges.append({int(from), int(to - from), selectedFormat});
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
        // Each entry carries a colour made from the palette at layout time, so a theme change must
        // drop them all, not just repaint.
        _layouts.clear();
        _updateRange();
        viewport()->update();
    }
}

// The deltas are in scrollbar units, here lines of varying height and not pixels, so the viewport
// is redrawn instead of shifted.
void LogView::scrollContentsBy(int, int) {
    viewport()->update();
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
        // Takes the first wrapped row whose bottom is below the point. With rows 16 high, y = 20
        // passes row 0 and stops at row 1. A point in the padding above gets the first row, one in
        // the padding below the last.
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
        // The middle of the row, so that positionAt() finds the same row again from this point.
        const qreal y = placement.top + kEntryPadding + row.y() + row.height() / 2;
        return QPointF(x, y).toPoint();
    }
    return {};
}

QString LogView::selectedText() const {
    // Reads the texts from the log and not from the layouts, so a selection may reach far beyond
    // the lines in view.
    return _log ? _selection.textOf(_log->texts()) : QString();
}

void LogView::selectAll() {
    const qsizetype count = lineCount();
    if (count == 0)
        return;
    _selection = {{0, 0}, {count - 1, _log->at(count - 1).text.size()}};
    viewport()->update();
}

void LogView::clearSelection() {
    // A plain click leaves an empty selection whose anchor may be anywhere; that anchor is reset
    // too, or a later Shift+click would extend from it.
    if (!hasSelection() && _selection.anchor == TextPosition{})
        return;
    _selection = {};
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
    // With Shift the old anchor stays and only the cursor moves. Without it both ends meet here,
    // which drops the previous selection.
    if (!(event->modifiers() & Qt::ShiftModifier))
        _selection.anchor = position;
    _selection.cursor = position;
    _selecting = true;
    _dragPoint = event->position().toPoint();
    viewport()->update();
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
    if (!_selecting)
        return;
    _dragPoint = event->position().toPoint();
    _selection.cursor = positionAt(_dragPoint);
    viewport()->update();
    // Dragging past an edge keeps scrolling that way, one line per tick, and extends the selection.
    const bool outside = _dragPoint.y() < 0 || _dragPoint.y() > viewport()->height();
    // Starting a running timer restarts its interval, so moves arriving faster than 50 ms apart
    // would keep putting off the tick.
    if (outside && !_autoScrollTimer->isActive())
        _autoScrollTimer->start();
    else if (!outside)
        _autoScrollTimer->stop();
}

void LogView::_autoScroll() {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + (_dragPoint.y() < 0 ? -1 : 1));
    // Looked up again after scrolling: the pointer has not moved, but other lines now lie under
    // it. setValue() clamps, so ticks at either end of the log scroll no further.
    _selection.cursor = positionAt(_dragPoint);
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
    // Fills the separate selection clipboard where the platform has one, as X11 does. A plain
    // click selects nothing and so leaves its content alone.
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || lineCount() == 0)
        return;
    // A double click selects the word under the pointer.
    const TextPosition position = positionAt(event->position().toPoint());
    _selection = LogSelection::wordAt(position.line, _log->at(position.line).text, position.column);
    // Ends the drag that the first press began, so moving before the button is released does not
    // change the word.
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
        // The base class handles the arrow and page keys through the bar's steps, which count
        // lines.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("Copy"), this, &LogView::copy);
    // These actions live only as long as the menu; at other times keyPressEvent() answers the same
    // keys.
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
    // The description holds the line count and the last line, so it is what a log change alters.
    QAccessibleEvent description(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&description);
}
