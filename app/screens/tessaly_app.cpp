#include "screens/tessaly_app.h"

#include "screens/home_screen.h"
#include "screens/navigator.h"
#include "screens/settings_screen.h"
#include "services/jobs/job_runner.h"
#include "services/util/context_callback.h"
#include "widgets/modal_alert.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include <utility>

TessalyApp::TessalyApp(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Tessaly"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));

    _home = new HomeScreen;
    _navigator = new Navigator(_home, {{QStringLiteral("/settings"), [] {
                                            return new SettingsScreen;
                                        }}});
    setCentralWidget(_navigator);
    connect(_home, &HomeScreen::exitRequested, this, [this] {
        _closeConfirmed = true;
        close();
    });

    auto* openSettings = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    connect(openSettings, &QShortcut::activated, this, [this] {
        if (_navigator->depth() == 1 && !ModalAlert::current(this))
            _navigator->pushNamed(QStringLiteral("/settings"));
    });
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quit, &QShortcut::activated, this, &QWidget::close);

    // A comfortable size for four buttons and the log, centred on the screen, within its bounds.
    const QRect available = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                             : QRect(0, 0, 1280, 800);
    const QSize size(qMin(1100, available.width() * 9 / 10), qMin(800, available.height() * 9 / 10));
    resize(size);
    move(available.center() - QPoint(size.width() / 2, size.height() / 2));
}

void TessalyApp::closeEvent(QCloseEvent* event) {
    if (_closeConfirmed || !_home->isRunning()) {
        event->accept();
        _exitOnceJobsStopped();
        return;
    }
    // While a job runs, the title bar's close and Ctrl+Q ask the same question as Close.
    event->ignore();
    if (ModalAlert::current(this))
        return;
    _home->requestClose([this](bool close) {
        if (!close)
            return;
        _closeConfirmed = true;
        this->close();
    });
}

bool TessalyApp::hasJobInEngine() const {
    return _home->hasJobInEngine();
}

void TessalyApp::_exitOnceJobsStopped() {
    // Never waits here: the event loop goes on while a cancelled worker leaves the engine, and a worker that
    // does not leave in time is let go.
    const auto exit = [this] {
        if (!std::exchange(_exiting, true))
            emit readyToExit();
    };
    whenFinished(_home->stopJobs(), this, [exit](const QFuture<void>&) { exit(); });
    QTimer::singleShot(JobRunner::kLetGoMs, this, exit);
}
