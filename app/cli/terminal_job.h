#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

#include "cli/command_line.h"
#include "cli/interrupt_notifier.h"
#include "cli/terminal_overrides.h"
#include "services/jobs/job_runner.h"
#include "services/model/collected_inputs.h"

class TerminalOutput;

// One job of the command line, once the settings are loaded: collects the inputs as a drop does (the paths exactly as
// typed, the listing's progress shown), takes the command's share of them, builds the request from the settings and
// runs it through a JobRunner, printing it. A path that does not exist is named on the error stream and fails the
// job, which still runs on the others. SIGINT or SIGTERM cancels the engine and ends once the worker has left it; a
// second one ends at once. finished() comes from the event loop with the exit status, once no worker is left, unless
// the job is abandoned by that second signal.
class TerminalJob : public QObject {
    Q_OBJECT

public:
    static constexpr int kSucceeded = 0;
    static constexpr int kFailed = 1;
    static constexpr int kUsageError = 2;

    // libraryPath: the engine library (empty searches beside the executable).
    TerminalJob(TerminalCommand command, TerminalOutput& output, RunPlaces places, QString libraryPath = {},
                QObject* parent = nullptr);

    void start();
    // True while work of the job still runs on another thread: the process must then end without tearing down
    // what that thread may still use.
    bool leavesWorkBehind() const;
    // The signal that cancelled the job, or 0: the process should end by it, so that a calling shell sees it.
    int interruptedBy() const { return _signal; }

signals:
    void finished(int exitStatus);

private:
    void _listed(CollectedInputs collected);
    void _run(const CollectedInputs& collected);
    void _complete(const CompletedMessage& message);
    void _interrupt(int signalNumber);
    void _showListing();
    // Ends with `status` once the worker has left the engine.
    void _finishWhenIdle(int status);
    void _end(int status);

    const TerminalCommand _command;
    const RunPlaces _places;
    TerminalOutput& _output;
    JobRunner _runner;
    InterruptNotifier _interrupts;
    QFutureWatcher<CollectedInputs> _collecting;
    QFutureWatcher<void> _idle;
    QTimer _listingShown;
    std::shared_ptr<std::atomic<qsizetype>> _filesListed = std::make_shared<std::atomic<qsizetype>>(0);
    QStringList _given; // the paths given, made absolute
    QStringList _inputs;
    QStringList _missing;       // paths given that do not exist
    std::optional<int> _ending; // the status, once the job is ending
    int _signal = 0;
    bool _cancelling = false;
    bool _ended = false;
};
