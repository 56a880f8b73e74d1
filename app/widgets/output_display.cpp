#include "widgets/output_display.h"

#include "theme/theme_roles.h"
#include "widgets/log_view.h"
#include "widgets/outlined_button.h"

#include <QDesktopServices>
#include <QEasingCurve>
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
constexpr QRgb kRed = 0xFFF44336;
constexpr QRgb kOrange = 0xFFFF9800;
constexpr QRgb kGreen = 0xFF4CAF50;
} // namespace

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

    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    _scrollController->setEasingCurve(easeOut);
    _scrollController->setDuration(kScrollMs);
    connect(_scrollController, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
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
    _scrollController->stop();
}

QPushButton* OutputDisplay::openInEditorButton() const {
    return _openButton;
}

QString OutputDisplay::emptyStateText() {
    return tr("Drop files onto an operation button above to begin");
}

QColor OutputDisplay::colorForLine(const QString& line, const QPalette& palette) {
    const QString lower = line.toLower();
    const auto has = [&lower](const char* word) {
        return lower.contains(QLatin1String(word));
    };
    const auto begins = [&lower](const char* word) {
        return lower.startsWith(QLatin1String(word));
    };
    if (begins("error") || has("error:") || has("failed"))
        return QColor::fromRgba(kRed);
    if (begins("warning") || has("warn"))
        return QColor::fromRgba(kOrange);
    if (has("success") || has("done") || has("completed"))
        return QColor::fromRgba(kGreen);
    if (begins("cancelled"))
        return QColor::fromRgba(kOrange);
    return ThemeRoles::onSurface(palette);
}

void OutputDisplay::setInputs(const QStringList* lines, double progress, bool isRunning, std::function<void()> onCancel,
                              std::optional<QString> logFile) {
    _onCancel = std::move(onCancel);
    _logFile = std::move(logFile);
    _list->setLines(lines);
    _list->linesChanged();

    _progressBar->setVisible(isRunning);
    if (progress > 0.0) { // false for NaN as well
        _progressBar->setRange(0, kProgressSteps);
        _progressBar->setValue(qRound(qMin(progress, 1.0) * kProgressSteps));
    } else {
        _progressBar->setRange(0, 0);
    }
    _cancelButton->setVisible(isRunning);

    const qsizetype count = lines ? lines->size() : 0;
    _openButton->setEnabled(count > 0);
    if (_shownCount && *_shownCount != count)
        _scheduleScrollToEnd();
    _shownCount = count;
}

void OutputDisplay::_scheduleScrollToEnd() {
    // Queued behind the layout requests of this redraw, so the range is read after the new layout.
    if (_scrollPending)
        return;
    _scrollPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _scrollPending = false;
            _scrollToEnd();
        },
        Qt::QueuedConnection);
}

void OutputDisplay::_scrollToEnd() {
    if (_list->lineCount() == 0)
        return; // the empty hint has nothing to scroll
    const QScrollBar* bar = _list->verticalScrollBar();
    _scrollController->stop();
    _scrollController->setStartValue(double(bar->value()));
    _scrollController->setEndValue(double(bar->maximum()));
    _scrollController->start();
}

void OutputDisplay::_openLogFile() {
    if (!_logFile)
        return;
    // Handed to the desktop after this click returns; the editor is started, never waited for.
    const QUrl url = QUrl::fromLocalFile(*_logFile);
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
