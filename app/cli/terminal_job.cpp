/*
 * Takes a command from its typed paths to an exit status. start() sets aside the paths that do not
 * exist and has the rest collected; the result goes to _run(), and the runner's completion to
 * _complete(). A completion, or a first interrupt while there is a worker, passes through
 * _finishWhenIdle(), which waits on the future of the runner's cancel() before _end() reports the
 * status. _ending holds the status chosen so far, and _ended keeps finished() to a single
 * emission.
 */
#include "cli/terminal_job.h"

#include <QFileInfo>

#include <cstdio>

#include "cli/terminal_output.h"
#include "services/inputs/input_collector.h"
#include "services/jobs/job_request_builder.h"
#include "services/settings/settings_store.h"

namespace {

QString absolute(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

QStringList absolute(const QStringList& paths) {
    QStringList out;
    for (const QString& path : paths)
        out << absolute(path);
    return out;
}

} // namespace

TerminalJob::TerminalJob(TerminalCommand command, TerminalOutput& output, QString libraryPath, QObject* parent)
    : QObject(parent), _command(std::move(command)), _output(output),
      _runner(std::move(libraryPath), MillisecondClock()) {
    connect(&_interrupts, &InterruptNotifier::interrupted, this, &TerminalJob::_interrupt);
    connect(&_collecting, &QFutureWatcher<QStringList>::finished, this, [this] {
        // An interrupt can end the job while the inputs are still being collected; the late result
        // must not start the engine then.
        if (!_ended)
            _run(_collecting.result());
    });
    connect(&_idle, &QFutureWatcher<void>::finished, this, [this] {
        if (_cancelling)
            _output.note(QStringLiteral("Cancelled."));
        _end(*_ending);
    });
}

void TerminalJob::start() {
    // A drop cannot name what is not there; a typed path can, and its absence is the user's to know.
    QStringList paths;
    for (const QString& path : absolute(_command.paths)) {
        if (QFileInfo::exists(path)) {
            paths << path;
            continue;
        }
        std::fprintf(stderr, "tessaly: %s: no such file or folder\n", qPrintable(path));
        _missing << path;
    }
    _output.recordsMissing(_missing, QStringLiteral("no such file or folder"));
    _collecting.setFuture(InputCollector::collect(_command.operation, paths));
}

bool TerminalJob::leavesWorkBehind() const {
    return _runner.hasWorker() || _collecting.isRunning();
}

JobOverrides TerminalJob::overridesOf(const TerminalCommand& command) {
    JobOverrides overrides = command.overrides;
    // Edits the copy through pointers to its fields; an option the command left out stays unset.
    for (std::optional<QString>* path : {&overrides.outputFolder, &overrides.datPath, &overrides.parent})
        if (*path)
            **path = absolute(**path);
    if (overrides.parentFolders)
        overrides.parentFolders = absolute(*overrides.parentFolders);
    return overrides;
}

void TerminalJob::_run(const QStringList& inputs) {
    if (inputs.isEmpty()) {
        std::fprintf(stderr, "tessaly: nothing to %s: no readable input in %s\n",
                     qPrintable(operationDisplayName(_command.operation)),
                     qPrintable(absolute(_command.paths).join(QStringLiteral(", "))));
        _end(kFailed);
        return;
    }
    _inputs = inputs;
    _runner.start(
        buildJobRequest(_command.operation, inputs, SettingsStore::instance(), overridesOf(_command)),
        [this](const LogLine& line) { _output.line(line); }, {},
        [this](const CompletedMessage& message) { _complete(message); },
        [this](const InputRecord& record) { _output.record(record); });
}

void TerminalJob::_complete(const CompletedMessage& message) {
    _output.finish();
    _output.recordsMissing(_inputs, message.lastError.value_or(QStringLiteral("not processed")));
    // One missing path is enough for a failure, even when the engine succeeded on all the others.
    _finishWhenIdle(message.succeeded && _missing.isEmpty() ? kSucceeded : kFailed);
}

void TerminalJob::_interrupt(int signalNumber) {
    // The shell's convention: SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
    const int status = 128 + signalNumber;
    if (_ending) { // a second signal, or one while a finished job's thread ends: no more waiting
        // A job that had already completed keeps its own status; only a cancelled one reports the
        // signal.
        _end(_cancelling ? status : *_ending);
        return;
    }
    _output.finish();
    _cancelling = true;
    // Without a worker there is nothing to wait for, as when the signal comes during the
    // collecting.
    if (!_runner.hasWorker()) {
        _output.note(QStringLiteral("Cancelled."));
        _end(status);
        return;
    }
    std::fprintf(stderr, "tessaly: cancelling; Ctrl-C again quits at once\n");
    _finishWhenIdle(status);
}

void TerminalJob::_finishWhenIdle(int status) {
    // Set before the future is watched, because the handler of _idle dereferences it.
    _ending = status;
    // After a completion this only waits for the worker's thread to end.
    _idle.setFuture(_runner.cancel());
}

void TerminalJob::_end(int status) {
    _ending = status;
    if (_ended)
        return;
    _ended = true;
    emit finished(status);
}
