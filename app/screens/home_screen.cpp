/*
 * Builds the home screen and takes dropped files through a job. A drop is first listed by
 * InputCollector; the listing then becomes a request for the JobRunner, whose lines and progress
 * return through _onLine() and _onProgress(). _isCollecting covers the time from the drop to the
 * end of the listing, _isRunning that from the start to the completion or the cancel, and either
 * one refuses a further drop. Methods that change this state call _refresh() afterwards to bring
 * the widgets up to date.
 */
#include "screens/home_screen.h"

#include "screens/navigator.h"
#include "services/inputs/input_collector.h"
#include "services/jobs/job_request_builder.h"
#include "services/jobs/job_runner.h"
#include "services/lines/log_line.h"
#include "services/settings/settings_store.h"
#include "services/util/context_callback.h"
#include "theme/widget_styles.h"
#include "widgets/drop_icon_button.h"
#include "widgets/material_icons.h"
#include "widgets/modal_alert.h"
#include "widgets/output_display.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

namespace {

struct ButtonSpec {
    ChdOperation operation;
    const char* assetPath;
};

// The order must follow the values of ChdOperation: the buttons are created in this order, and
// dropButton() takes the operation's number as the index.
const ButtonSpec kButtons[] = {
    {ChdOperation::read, "assets/CHD read Icon1.png"},
    {ChdOperation::compress, "assets/CHDcomp Icon1.png"},
    {ChdOperation::extract, "assets/Marlow-Title.png"},
    {ChdOperation::hash, "assets/CHD hash Icon1.png"},
};

} // namespace

HomeScreen::HomeScreen(QWidget* parent) : HomeScreen(std::make_unique<JobRunner>(), parent) {}

HomeScreen::HomeScreen(std::unique_ptr<JobRunner> handler, QWidget* parent)
    : QWidget(parent), _handler(std::move(handler)) {
    setObjectName(QStringLiteral("HomeScreen"));
    setAccessibleName(QStringLiteral("Home"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_buildTopBar());
    layout->addWidget(_buildButtonArea());

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    layout->addWidget(divider);

    _output = new OutputDisplay;
    _output->setLog(&_log);
    layout->addWidget(_output, 1);
    _layoutButtons();
    // Comes last because it hands values to _output, which must exist by then.
    _refresh();
}

// A job still running finds the screen gone and changes nothing; the log file goes with the screen.
HomeScreen::~HomeScreen() = default;

QWidget* HomeScreen::_buildTopBar() {
    // No title; Settings and Close at the right end.
    auto* bar = new QWidget;
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 4, 8, 4);
    barLayout->addStretch(1);
    auto makeAction = [bar, barLayout](MaterialIcon glyph, const QString& name) {
        auto* button = new QToolButton(bar);
        button->setIcon(MaterialIcons::icon(glyph, QPalette::WindowText));
        button->setIconSize(QSize(24, 24));
        button->setToolTip(name);
        button->setAccessibleName(name);
        button->setAutoRaise(true);
        barLayout->addWidget(button);
        return button;
    };
    connect(makeAction(MaterialIcon::settings, QStringLiteral("Settings")), &QToolButton::clicked, this,
            &HomeScreen::_openSettings);
    connect(makeAction(MaterialIcon::close, QStringLiteral("Close")), &QToolButton::clicked, this, [this] {
        // The answer can come at once or, with a job running, only after the user has replied to
        // the dialog.
        requestClose([this](bool close) {
            if (close)
                emit exitRequested();
        });
    });
    return bar;
}

QWidget* HomeScreen::_buildButtonArea() {
    // Four buttons side by side, sized from the width, then the two hints.
    auto* buttonArea = new QWidget;
    auto* area = new QVBoxLayout(buttonArea);
    area->setContentsMargins(0, 16, 0, 16);
    area->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch(1);
    for (const ButtonSpec& spec : kButtons) {
        auto* button =
            new DropIconButton(QString::fromUtf8(spec.assetPath), spec.operation,
                               [this](ChdOperation op, const QStringList& paths) { _onFilesDropped(op, paths); });
        _buttons.append(button);
        row->addWidget(button);
    }
    row->addStretch(1);
    area->addLayout(row);
    for (const char* hint : {"Comp: Max compression. Slow.", "Lite: Fast."}) {
        auto* label = new QLabel(QString::fromUtf8(hint));
        label->setAlignment(Qt::AlignHCenter);
        WidgetStyles::setTextStyle(label, WidgetStyles::Text::Hint);
        area->addWidget(label);
    }
    return buttonArea;
}

// A quarter of the width less 2, held between 120 and 480. A width of 1282 gives 320; 400 would
// give 99.5 and is raised to 120; from 1922 on the size stays at 480.
double HomeScreen::buttonSizeFor(double width) {
    return std::clamp((width - 2.0) / 4.0, 120.0, 480.0);
}

DropIconButton* HomeScreen::dropButton(ChdOperation operation) const {
    return _buttons.at(int(operation));
}

void HomeScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _layoutButtons();
}

void HomeScreen::_layoutButtons() {
    const double size = buttonSizeFor(width());
    for (DropIconButton* button : _buttons)
        button->setButtonSize(size);
}

void HomeScreen::_refresh() {
    for (DropIconButton* button : _buttons)
        button->setBusy(_isRunning || _isCollecting);
    _output->setInputs(
        _progress, _isRunning, [this] { _onCancel(); }, _logFile.path());
}

void HomeScreen::_openSettings() {
    if (Navigator* navigator = Navigator::of(this))
        navigator->pushNamed(QStringLiteral("/settings"));
}

// ---- Job control ----

void HomeScreen::_onFilesDropped(ChdOperation operation, const QStringList& paths) {
    _handleDropped(operation, paths);
}

void HomeScreen::_handleDropped(ChdOperation operation, const QStringList& paths) {
    // Listing a large folder takes a while: the buttons are busy from the drop on, so a second drop cannot
    // start a second job that would silently cancel this one.
    if (_isRunning || _isCollecting)
        return;
    _isCollecting = true;
    _refresh();
    // The continuation runs on the UI thread, and not at all once the screen is gone.
    // The listing reports from its own thread as often as it likes; the screen shows the newest count, one update
    // waiting at a time.
    auto listed = std::make_shared<std::atomic<qint64>>(0);
    // True while an update is queued. Both values are shared, since the listing's callback and the
    // queued update use them after this method has returned.
    auto waiting = std::make_shared<std::atomic_bool>(false);
    const auto progress = [this, listed, waiting](qint64 files) {
        listed->store(files);
        if (!waiting->exchange(true))
            QMetaObject::invokeMethod(
                this,
                [this, listed, waiting] {
                    // Lowered before the count is read: a count stored after that read finds the
                    // flag down and queues another update. The other way round, the newest count
                    // could go unshown.
                    waiting->store(false);
                    // An update queued just before the listing ended can run after it, and must
                    // not bring back the status cleared below.
                    if (_isCollecting) {
                        _log.setStatus(InputCollector::progressText(listed->load()));
                        _refresh();
                    }
                },
                Qt::QueuedConnection);
    };
    whenFinished(InputCollector::collect(operation, paths, {false, progress}), this,
                 [this, operation](const QFuture<CollectedInputs>& listed) {
                     _isCollecting = false;
                     _log.clearStatus();
                     // A cancelled future may hold no result to take, so it counts as an empty
                     // listing.
                     const CollectedInputs collected = listed.isCanceled() ? CollectedInputs() : listed.result();
                     // A listing with problems but no inputs still goes on to _startOperation().
                     if (collected.inputs.isEmpty() && collected.problems.isEmpty()) {
                         _log.append(QStringLiteral("No input files."));
                         _refresh();
                         return;
                     }
                     _startOperation(operation, collected, SettingsStore::instance());
                 });
}

void HomeScreen::_startOperation(ChdOperation operation, const CollectedInputs& inputs, const SettingsStore& settings) {
    _logFile.startNew();
    // Takes over from _isCollecting, cleared earlier in the same call on the UI thread, so no drop
    // can slip in between.
    _isRunning = true;
    _progress = 0.0;
    _log.clear();
    _refresh();

    // The handler is the screen's own: none of these runs once the screen is gone.
    _handler->start(
        buildCollectedJobRequest(operation, inputs, settings), [this](const LogLine& line) { _onLine(line); },
        [this](const ProgressMessage& message) { _onProgress(message.progress); },
        [this, job = ++_job](const CompletedMessage& message) {
            // The screen changes once the file has caught up, and only if no later job has started meanwhile.
            whenFinished(_logFile.flush(), this, [this, job, succeeded = message.succeeded](const QFuture<void>&) {
                // If job 3 was cancelled and job 4 has started, a late completion of job 3 finds
                // _job at 4 and leaves the running job's state alone.
                if (_job == job)
                    _onComplete(succeeded);
            });
        });
}

void HomeScreen::_onLine(const LogLine& line) {
    _logFile.writeLine(line.text);
    _log.add(line);
    _refresh();
}

void HomeScreen::_onProgress(double progress) {
    _progress = progress;
    _refresh();
}

void HomeScreen::_onComplete(bool succeeded) {
    _log.completeProgress();
    _isRunning = false;
    // After a failure the progress stays where it stopped.
    if (succeeded)
        _progress = 1.0;
    _refresh();
}

// Shows the job as stopped at once, without waiting for the future that cancel() returns. The
// worker may still be in the engine then, which is why hasJobInEngine() asks the runner and not
// _isRunning.
void HomeScreen::_onCancel() {
    _handler->cancel();
    const LogLine cancelled = LogLine::cancelled();
    _logFile.writeLine(cancelled.text);
    _logFile.flush();
    _isRunning = false;
    _log.append(cancelled);
    _refresh();
}

// _onCancel() drops the runner's future, so cancel() is called again to give the caller one to
// wait on. It is also called when the screen shows no job, as a cancelled worker may not have left
// yet.
QFuture<void> HomeScreen::stopJobs() {
    if (_isRunning)
        _onCancel();
    return _handler->cancel();
}

bool HomeScreen::hasJobInEngine() const {
    return _handler->hasWorker();
}

// ---- Exit ----

void HomeScreen::requestClose(std::function<void(bool)> decided) {
    _showExitDialog(std::move(decided));
}

// Calls `decided` once for each answer: directly when no job runs, otherwise from the dialog's
// callback, where a job is cancelled before the yes is passed on.
void HomeScreen::_showExitDialog(std::function<void(bool)> decided) {
    if (!_isRunning) {
        decided(true);
        return;
    }
    // The screen may be destroyed while the question is open; the callback then finds a null
    // pointer and answers no.
    const QPointer<HomeScreen> self(this);
    ModalAlert::ask(window(), QStringLiteral("Operation in progress"),
                    QStringLiteral("Cancel the current operation and exit?"),
                    {QStringLiteral("Stay"), QStringLiteral("Exit")}, [self, decided](std::optional<int> answer) {
                        // 1 is the index of "Exit". An empty answer also differs from 1, so a
                        // dialog closed without a choice counts as "Stay".
                        if (!self || answer != 1) {
                            decided(false);
                            return;
                        }
                        self->_onCancel();
                        decided(true);
                    });
}
