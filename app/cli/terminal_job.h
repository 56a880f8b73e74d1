#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

#include "cli/command_line.h"
#include "cli/interrupt_notifier.h"
#include "services/jobs/job_runner.h"

class TerminalOutput;

// One job of the command line, once the settings are loaded: collects the inputs as a drop does, builds the
// request from the settings, runs it through a JobRunner and prints it. A path that does not exist is named on the
// error stream and fails the job, which still runs on the others. SIGINT or SIGTERM cancels the engine and ends
// once the worker has left it; a second one ends at once. finished() comes from the event loop with the exit
// status, once no worker is left, unless the job is abandoned by that second signal.
class TerminalJob : public QObject {
    Q_OBJECT

public:
    static constexpr int kSucceeded = 0;
    static constexpr int kFailed = 1;
    static constexpr int kUsageError = 2;

    // libraryPath: the engine library (empty searches beside the executable).
    TerminalJob(TerminalCommand command, TerminalOutput& output, QString libraryPath = {}, QObject* parent = nullptr);

    void start();
    // True while work of the job still runs on another thread: the process must then end without tearing down
    // what that thread may still use.
    bool leavesWorkBehind() const;

    // What the command asks for in place of the settings, its folders and files made absolute against the working
    // folder.
    static JobOverrides overridesOf(const TerminalCommand& command);

signals:
    void finished(int exitStatus);

private:
    void _run(const QStringList& inputs);
    void _complete(const CompletedMessage& message);
    void _interrupt(int signalNumber);
    // Ends with `status` once the worker has left the engine.
    void _finishWhenIdle(int status);
    void _end(int status);

    const TerminalCommand _command;
    TerminalOutput& _output;
    JobRunner _runner;
    InterruptNotifier _interrupts;
    QFutureWatcher<QStringList> _collecting;
    QFutureWatcher<void> _idle;
    QStringList _inputs;
    QStringList _missing;       // paths given that do not exist
    std::optional<int> _ending; // the status, once the job is ending
    bool _cancelling = false;
    bool _ended = false;
};
