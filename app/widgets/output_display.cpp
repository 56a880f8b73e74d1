/*
 * Shows a log list inside a hand-painted rounded box, with a progress bar above it and two buttons
 * below. The log reports through its changed signal; when the line count differs, one scroll is
 * queued, and that scroll animates the list's scroll bar to its end. Progress, the running state,
 * the cancel callback and the log file's path arrive separately through setInputs(), which keeps
 * the last two until a button is clicked.
 */
#include "widgets/output_display.h"

#include "services/lines/output_log.h"
#include "theme/ease_out_curve.h"
#include "theme/theme_roles.h"
#include "widgets/log_view.h"
#include "widgets/outlined_button.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr int kScrollMs = 100;
constexpr int kGap = 8;
constexpr int kProgressSteps = 1000;
constexpr qreal kBoxRadius = 8.0;
} // namespace

// The child widgets start without a parent; adding them to the layouts below gives them one, and
// with it an owner. The animation goes into no layout, so it gets its parent here.
OutputDisplay::OutputDisplay(QWidget* parent)
    : QWidget(parent), _list(new LogView), _box(new QWidget), _progressBar(new QProgressBar),
      _cancelButton(new QPushButton(tr("Cancel"))),
      _openButton(new OutlinedButton(MaterialIcon::openInNew, tr("Open in Editor"))),
      _scrollController(new QVariantAnimation(this)) {
    setAccessibleName(tr("Output"));
    _progressBar->setTextVisible(false);
    _progressBar->setFixedHeight(6);
    _progressBar->setAccessibleName(tr("Progress"));
    _progressBar->hide();
    _cancelButton->hide();
    _openButton->setEnabled(false);
    _list->setEmptyText(emptyStateText());

    // The box's margins keep the list clear of the rounded border painted around it.
    auto* boxLayout = new QVBoxLayout(_box);
    boxLayout->setContentsMargins(2, 4, 2, 4);
    boxLayout->addWidget(_list);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(_cancelButton);
    buttons->addStretch(1);
    buttons->addWidget(_openButton);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, kGap, 16, 12);
    column->setSpacing(kGap);
    column->addWidget(_progressBar);
    column->addWidget(_box, 1);
    column->addLayout(buttons);

    _scrollController->setEasingCurve(easeOutCurve());
    _scrollController->setDuration(kScrollMs);
    connect(_scrollController, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Changing the ends of a stopped animation can emit valueChanged too; without this check
        // the list could jump while _scrollToEnd() is still setting the next scroll up.
        if (_scrollController->state() == QAbstractAnimation::Running)
            _list->verticalScrollBar()->setValue(qRound(value.toDouble()));
    });

    connect(_cancelButton, &QPushButton::clicked, this, [this] {
        if (_onCancel)
            _onCancel();
    });
    connect(_openButton, &QPushButton::clicked, this, &OutputDisplay::_openLogFile);
}

OutputDisplay::~OutputDisplay() {
    // Runs before the base class deletes the children, so no late step can reach a list that is
    // already gone.
    _scrollController->stop();
}

// Defined here because the header only forward-declares OutlinedButton, and the conversion to
// QPushButton needs the full type.
QPushButton* OutputDisplay::openInEditorButton() const {
    return _openButton;
}

QString OutputDisplay::emptyStateText() {
    return tr("Drop files onto an operation button above to begin");
}

void OutputDisplay::setLog(const OutputLog* log) {
    // _log is a QPointer and reads as null once the old log has been destroyed, in which case
    // there is nothing left to disconnect.
    if (_log)
        disconnect(_log, nullptr, this, nullptr);
    _log = log;
    _list->setLog(log);
    if (log)
        connect(log, &OutputLog::changed, this, &OutputDisplay::_onLogChanged);
    // Takes the present count as already shown, so attaching a filled log schedules no scroll
    // here; only a later change of the count does.
    _shownCount = log ? log->size() : 0;
    _openButton->setEnabled(_shownCount > 0);
}

void OutputDisplay::setInputs(double progress, bool isRunning, std::function<void()> onCancel,
                              std::optional<QString> logFile) {
    _onCancel = std::move(onCancel);
    _logFile = std::move(logFile);
    _progressBar->setVisible(isRunning);
    if (progress > 0.0) { // false for NaN as well
        _progressBar->setRange(0, kProgressSteps);
        // 0.4567 becomes step 457 of 1000, and anything above 1.0 stops at 1000.
        _progressBar->setValue(qRound(qMin(progress, 1.0) * kProgressSteps));
    } else {
        // An empty range of 0 to 0 is how QProgressBar is told to show its busy animation.
        _progressBar->setRange(0, 0);
    }
    _cancelButton->setVisible(isRunning);
}

void OutputDisplay::_onLogChanged() {
    const qsizetype count = _log ? _log->size() : 0;
    _openButton->setEnabled(count > 0);
    // A shrinking count schedules a scroll as well; if the list is then empty, _scrollToEnd()
    // returns early.
    if (count != _shownCount)
        _scheduleScrollToEnd();
    _shownCount = count;
}

void OutputDisplay::_scheduleScrollToEnd() {
    // One step after the current event, once everything that changed with the lines has been redrawn.
    if (_scrollPending)
        return;
    _scrollPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the scroll, so a change that arrives while it is being set up can
            // queue the next one.
            _scrollPending = false;
            _scrollToEnd();
        },
        Qt::QueuedConnection);
}

void OutputDisplay::_scrollToEnd() {
    if (_list->lineCount() == 0)
        return; // the empty hint has nothing to scroll
    // The range is read after the layout of whatever changed with the lines (the bar shown or hidden).
    layout()->activate();
    const QScrollBar* bar = _list->verticalScrollBar();
    // A scroll that is still running is restarted from the bar's current value, so new lines
    // extend the movement without a jump back.
    _scrollController->stop();
    _scrollController->setStartValue(double(bar->value()));
    _scrollController->setEndValue(double(bar->maximum()));
    _scrollController->start();
}

void OutputDisplay::_openLogFile() {
    // The button follows the log's line count, not the path, so a click can come while no file is
    // set.
    if (!_logFile)
        return;
    // Handed to the desktop after this click returns; the editor is started, never waited for.
    const QUrl url = QUrl::fromLocalFile(*_logFile);
    // The lambda holds its own copy of the URL, since setInputs() may replace _logFile before the
    // queued call runs.
    QMetaObject::invokeMethod(
        this, [url] { QDesktopServices::openUrl(url); }, Qt::QueuedConnection);
}

void OutputDisplay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ThemeRoles::outlineVariant(palette()), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(_box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), kBoxRadius, kBoxRadius);
}
