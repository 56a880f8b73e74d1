#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "widgets/log_line_layouts.h"
#include "widgets/log_selection.h"
#include "widgets/log_view_accessible.h"

#include <compare>
#include <vector>

class OutputLog;
class QTimer;

// The output panel's line list. It shows an output log it does not own and lays out only the lines in view, so a
// log of any length scrolls and updates for the cost of one screenful. It scrolls by whole lines: the
// vertical scrollbar's value is the index of the top line, and at the end of its range the last line's
// bottom sits on the viewport's bottom edge. Long lines wrap. Text is selected across lines with the
// pointer (or Ctrl+A) and copied with Ctrl+C or the context menu. With no lines it shows a centred hint.
class LogView : public QAbstractScrollArea, public AccessibleLogText {
    Q_OBJECT

public:
    using TextPosition = LogSelection::Position;

    explicit LogView(QWidget* parent = nullptr);
    ~LogView() override;

    // The log to show; it stays the caller's. The view follows its changes, and reads as empty once it is
    // gone or set to nullptr.
    void setLog(const OutputLog* log);
    qsizetype lineCount() const override;
    QString lastLine() const override;

    void setEmptyText(const QString& text);
    QString emptyText() const override { return _emptyText; }
    QFont lineFont() const { return _layouts.font(); }

    // The lines drawn, wholly or in part, top to bottom.
    qsizetype firstVisibleLine() const;
    QStringList visibleLines() const override;

    // How many lines hold a layout right now: a few screens' worth, whatever the length of the log.
    qsizetype laidOutLineCount() const { return _layouts.size(); }

    bool hasSelection() const { return !_selection.isEmpty(); }
    QString selectedText() const;
    void selectAll();
    void clearSelection();
    // Puts the selected text on the clipboard; does nothing without a selection.
    void copy() const;

    // Where a viewport point falls in the text; points above or below the drawn lines clamp to them.
    TextPosition positionAt(const QPoint& viewportPoint) const;
    // The viewport point at a text position, or a null point when the line is not drawn.
    QPoint pointAt(const TextPosition& position) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    using Entry = LogLineLayouts::Entry;
    struct Placement {
        qsizetype line;
        qreal top;
        const Entry* entry;
    };

    const Entry& _entry(qsizetype line) const;
    std::vector<Placement> _placements() const;
    void _updateRange();
    void _trimCache() const;
    qreal _textWidth() const;
    void _onLogChanged();
    void _autoScroll();
    void _notifyAccessibility();

    QPointer<const OutputLog> _log;
    QString _emptyText;
    mutable LogLineLayouts _layouts;
    LogSelection _selection;
    bool _selecting = false;
    QPoint _dragPoint;
    QTimer* _autoScrollTimer;
};
