#include "cli/terminal_job.h"

#include <QDir>
#include <QFileInfo>

#include "cli/terminal_output.h"
#include "services/inputs/input_collector.h"
#include "services/jobs/job_request_builder.h"
#include "services/settings/settings_store.h"
#include "services/util/number_text.h"

namespace {

constexpr int kListingShownMs = 250;

} // namespace

TerminalJob::TerminalJob(TerminalCommand command, TerminalOutput& output, RunPlaces places, QString libraryPath,
                         QObject* parent)
    : QObject(parent), _command(std::move(command)), _places(std::move(places)), _output(output),
      _runner(std::move(libraryPath), MillisecondClock()) {
    connect(&_interrupts, &InterruptNotifier::interrupted, this, &TerminalJob::_interrupt);
    connect(&_collecting, &QFutureWatcher<CollectedInputs>::finished, this, [this] {
        _listingShown.stop();
        if (!_ended)
            _listed(_collecting.result());
    });
    connect(&_idle, &QFutureWatcher<void>::finished, this, [this] {
        if (_cancelling)
            _output.note(QStringLiteral("Cancelled."));
        _end(*_ending);
    });
    _listingShown.setInterval(kListingShownMs);
    connect(&_listingShown, &QTimer::timeout, this, &TerminalJob::_showListing);
}

void TerminalJob::start() {
    // A drop cannot name what is not there; a typed path can, and its absence is the user's to know.
    const QDir working(_places.workingFolder);
    QStringList paths;
    for (const QString& typed : _command.paths) {
        const QString path = working.absoluteFilePath(typed);
        _given << path;
        if (QFileInfo::exists(path)) {
            paths << path;
            continue;
        }
        _output.error(QStringLiteral("tessaly: %1: no such file or folder").arg(path));
        _missing << path;
    }
    _output.recordsMissing(_missing, QStringLiteral("no such file or folder"));
    InputCollector::Listing listing{true, [count = _filesListed](qsizetype files) {
                                        count->store(files);
                                    }};
    _collecting.setFuture(InputCollector::collect(_command.operation, paths, std::move(listing)));
    _listingShown.start();
}

bool TerminalJob::leavesWorkBehind() const {
    return _runner.hasWorker() || _collecting.isRunning();
}

void TerminalJob::_showListing() {
    const qsizetype files = _filesListed->load();
    if (files == 0)
        return;
    const QString what = _given.size() == 1 ? _given.first() : QStringLiteral("%1 paths").arg(_given.size());
    _output.listing(QStringLiteral("Listing %1 \u2026 %2 files").arg(what, NumberText::grouped(files)));
}

void TerminalJob::_listed(CollectedInputs collected) {
    // Listing problems alone still make a job: it names each one and fails.
    if (collected.inputs.isEmpty() && collected.problems.isEmpty()) {
        _output.error(QStringLiteral("tessaly: nothing to %1: no readable input in %2")
                          .arg(operationDisplayName(_command.operation), _given.join(QStringLiteral(", "))));
        _end(kFailed);
        return;
    }
    if (const std::optional<InputShard> shard = _command.shard) {
        const qsizetype all = collected.inputs.size();
        collected.inputs = shard->take(collected.inputs, _given);
        _output.note(QStringLiteral("Shard %1/%2: %3 of %4 inputs")
                         .arg(QString::number(shard->index), QString::number(shard->count),
                              NumberText::grouped(collected.inputs.size()), NumberText::grouped(all)));
        if (collected.inputs.isEmpty() && collected.problems.isEmpty()) {
            _end(_missing.isEmpty() ? kSucceeded : kFailed);
            return;
        }
    }
    _run(collected);
}

void TerminalJob::_run(const CollectedInputs& collected) {
    _inputs = collected.inputs;
    if (_command.operation == ChdOperation::hash && _inputs.size() > 1)
        _output.holdRecordsUntilEnd();
    _runner.start(
        buildCollectedJobRequest(_command.operation, collected, SettingsStore::instance(),
                                 terminalOverrides(_command, _places)),
        [this](const LogLine& line) { _output.line(line); }, {},
        [this](const CompletedMessage& message) { _complete(message); },
        [this](const InputRecord& record) { _output.record(record); });
}

void TerminalJob::_complete(const CompletedMessage& message) {
    _output.finish();
    _output.recordsMissing(_inputs, message.lastError.value_or(QStringLiteral("not processed")));
    _finishWhenIdle(message.succeeded && _missing.isEmpty() ? kSucceeded : kFailed);
}

void TerminalJob::_interrupt(int signalNumber) {
    const int status = 128 + signalNumber;
    if (_ending) { // a second signal, or one while a finished job's thread ends: no more waiting
        if (_cancelling)
            _signal = signalNumber;
        _end(_cancelling ? status : *_ending);
        return;
    }
    _signal = signalNumber;
    _cancelling = true;
    _output.finish();
    if (!_runner.hasWorker()) {
        _output.note(QStringLiteral("Cancelled."));
        _end(status);
        return;
    }
    _output.error(QStringLiteral("tessaly: cancelling; Ctrl-C again quits at once"));
    _finishWhenIdle(status);
}

void TerminalJob::_finishWhenIdle(int status) {
    _ending = status;
    // After a completion this only waits for the worker's thread to end.
    _idle.setFuture(_runner.cancel());
}

void TerminalJob::_end(int status) {
    _ending = status;
    if (_ended)
        return;
    _ended = true;
    _listingShown.stop();
    emit finished(status);
}
