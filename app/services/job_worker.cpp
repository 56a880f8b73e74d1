/*
 * Carries out one job on the thread that calls run: it loads the engine library, passes each input
 * to the engine and reports the outcome as messages. run wraps _run so that a normal end, a stop
 * and a standard exception each reach the saving of the log, and a completion goes out last. The
 * loop in _run leaves each input to _runInput, which gathers success, last error and created files
 * in members that are read once the loop is over. The job's own lines pass through _sendLine,
 * which also records them when there is a transcript; engine log lines take the callback's path
 * instead.
 */
#include "services/job_worker.h"

#include <QDateTime>
#include <QScopeGuard>

#include <exception>

#include "services/dat/dat_cache.h"
#include "services/engine_log_filter.h"
#include "services/files/disc_set_playlist.h"
#include "services/files/job_log.h"
#include "services/hash_check.h"
#include "services/job_transcript.h"
#include "services/tessaly_ffi.h"

namespace {

QString workingLine(ChdOperation operation) {
    switch (operation) {
    case ChdOperation::read:
        return {};
    case ChdOperation::compress:
        return QStringLiteral("Compressing...");
    case ChdOperation::extract:
        return QStringLiteral("Extracting...");
    case ChdOperation::hash:
        return QStringLiteral("Hashing...");
    }
    return {};
}

} // namespace

// Without a cache from the caller the worker makes its own, so _dats is never null and _readDats
// can use it untested.
JobWorker::JobWorker(JobRequest request, Send send, StopRequested stopRequested, QString libraryPath,
                     MillisecondClock clock, std::shared_ptr<DatCache> dats)
    : _request(std::move(request)), _send(std::move(send)), _stopRequested(std::move(stopRequested)),
      _libraryPath(std::move(libraryPath)), _throttle(std::move(clock)),
      _dats(dats ? std::move(dats) : std::make_shared<DatCache>()) {
    // Kept only for the files made from it.
    const bool textReports = _request.operation == ChdOperation::hash && _request.options.reports.text;
    // The transcript stays null otherwise, so each use of it has to test for that first.
    if (_request.options.saveLog || textReports)
        _transcript = std::make_unique<JobTranscript>();
}

// Defaulted here rather than in the header, because destroying the transcript's unique_ptr needs
// the complete JobTranscript type.
JobWorker::JobWorker(JobWorker&&) = default;
JobWorker::~JobWorker() = default;

QString JobWorker::cancelledLine() {
    return QStringLiteral("Cancelled by user.");
}

void JobWorker::run() {
    // Empty after _run means that the job was stopped: no completion is sent then, and _saveLog is
    // told that it was cancelled.
    std::optional<CompletedMessage> completion;
    // Nothing may leave the thread as an exception: a fault of the job's own ends it as a failed job.
    try {
        completion = _run();
    } catch (const std::exception& fault) {
        // Unwinding has already run the scope guard in _run, so the callbacks are cleared before
        // this line goes out.
        const QString reason = QString::fromLocal8Bit(fault.what());
        _sendLine(QStringLiteral("Error: ") + reason);
        completion = CompletedMessage{false, reason};
    }
    // A try of its own, so that a failing save costs only a warning and the completion below is
    // still sent.
    try {
        _saveLog(!completion);
    } catch (const std::exception& fault) {
        _sendLine(QStringLiteral("Warning: the job log was not saved: ") + QString::fromLocal8Bit(fault.what()));
    }
    if (completion)
        _send(*completion);
}

std::optional<CompletedMessage> JobWorker::_run() {
    TessalyFfi& ffi = TessalyFfi::instance();
    ffi.setLibraryPath(_libraryPath);
    if (!ffi.load()) {
        _sendLine(QStringLiteral("Native library not found."));
        _sendLine(QStringLiteral("Build tessaly_ffi first: cmake --build build --target tessaly_ffi"));
        return CompletedMessage{false, QStringLiteral("Native library not loaded")};
    }
    _sendLine(QStringLiteral("Tessaly ") + ffi.version().value_or(QStringLiteral("?")) + QStringLiteral(" \u2014 ") +
              operationDisplayName(_request.operation));
    // At least 1, so that an empty input list does not give the progress throttle a file count of
    // zero.
    _fileCount = std::max(1, static_cast<int>(_request.inputs.size()));
    const HashCheck hash(_request.options, _readDats());

    {
        // Set up before the callbacks are installed, so they are cleared after a break or an
        // exception too. They hold this worker and its transcript as bare pointers and must not
        // outlive them.
        const auto removeCallbacks = qScopeGuard([&ffi] {
            ffi.clearProgressCallback();
            ffi.clearLogCallback();
        });
        // Runs on any engine thread: it touches nothing but the sender and the transcript (if any), both safe there.
        ffi.installLogCallback([send = _send, transcript = _transcript.get(),
                                filter = EngineLogFilter(_request.options.logLevel)](int level, const QString& text) {
            if (text.trimmed().isEmpty() || !filter.shows(level))
                return;
            if (transcript)
                transcript->add(text);
            send(OutputLineMessage{text, level});
        });
        ffi.installProgressCallback([this](qint64 done, qint64 total) { _onProgress(done, total); });
        for (const QString& path : _request.inputs) {
            // Tested between inputs only: an engine call that is already running is not broken off
            // here, and its result is still reported.
            if (_stopRequested())
                break;
            _runInput(ffi, path, hash);
        }
    }

    // Asked again because the stop may have come during the last input; the job then counts as
    // cancelled, without playlists, a closing line or a completion.
    if (_stopRequested())
        return std::nullopt;
    _writePlaylists();
    _sendLine(_succeeded ? QStringLiteral("Done.") : QStringLiteral("Completed with errors."));
    return CompletedMessage{_succeeded, _lastError};
}

// The disc databases of a hash job; read once the header is out, so their warnings follow it.
std::shared_ptr<const DatIndex> JobWorker::_readDats() {
    const QString path = _request.options.datPath.trimmed();
    if (_request.operation != ChdOperation::hash || path.isEmpty())
        return nullptr;
    const DatSet set = _dats->get(path, _stopRequested);
    for (const QString& warning : set.warnings)
        _sendLine(warning);
    return set.index;
}

void JobWorker::_runInput(TessalyFfi& ffi, const QString& path, const HashCheck& hash) {
    // Raised before any work, so progress counts the files from 1.
    ++_fileIndex;
    // Remembers where this input's lines begin, so that its text report leaves out those of
    // earlier inputs. With only the header line recorded so far, it is 1.
    const qsizetype firstLine = _transcript ? _transcript->size() : 0;
    _sendLine(QStringLiteral("Processing: ") + path);
    if (const QString line = workingLine(_request.operation); !line.isEmpty())
        _sendLine(line);

    const std::optional<QString> result = _callEngine(ffi, path, hash);
    const HashCheck::Checked checked =
        _request.operation == ChdOperation::hash ? hash.check(path, result) : HashCheck::Checked{result, std::nullopt};
    const ResultOutcome outcome = ResultLines::forResult(_request.operation, path, checked.shownResult);
    for (const QString& line : outcome.lines)
        _sendLine(line);
    if (checked.verdict)
        for (const QString& line : checked.verdict->lines())
            _sendLine(line);
    // Never set back to true: one failed input makes the whole job end with errors. _lastError
    // keeps the latest error, so after two failures the completion carries the second.
    if (outcome.failed)
        _succeeded = false;
    if (outcome.error)
        _lastError = outcome.error;
    // Comes after the result and verdict lines were sent, since the text report takes them from
    // the transcript.
    if (_request.operation == ChdOperation::hash && outcome.record)
        for (const QString& warning : hash.saveReports(path, *outcome.record, checked.verdict,
                                                       _transcript ? _transcript->linesFrom(firstLine) : QStringList()))
            _sendLine(warning);
    if (_request.operation == ChdOperation::compress)
        _noteCreated(outcome);
}

std::optional<QString> JobWorker::_callEngine(TessalyFfi& ffi, const QString& path, const HashCheck& hash) {
    const JobOptions& o = _request.options;
    switch (_request.operation) {
    case ChdOperation::read:
        return ffi.read(path);
    case ChdOperation::hash:
        return ffi.hash(path, hash.algorithms());
    case ChdOperation::extract:
        return ffi.extract(path, o.outputDir, o.splitBin, o.cueStyle);
    case ChdOperation::compress:
        return ffi.compress(path, o.outputPath, o.codec, o.hunkSize, o.unitSize, o.threads, o.cueStyle, o.splitBin);
    }
    return std::nullopt;
}

// An engine call lists what it made under "outputs"; one that made a playlist of its own (a set of discs in one
// archive) has said all there is about its discs.
void JobWorker::_noteCreated(const ResultOutcome& outcome) {
    if (!outcome.record)
        return;
    const auto outputs = outcome.record->find("outputs");
    if (outputs == outcome.record->end() || !outputs->is_array())
        return;
    // Gathered apart from _created because a playlist may be listed after its discs: "a.chd",
    // "b.chd", "set.m3u" must add nothing, though two CHDs were seen by then.
    QStringList chds;
    for (const nlohmann::json& output : *outputs) {
        if (!output.is_string())
            continue;
        const QString path = QString::fromStdString(output.get<std::string>());
        if (path.endsWith(QLatin1String(".m3u"), Qt::CaseInsensitive))
            return;
        if (path.endsWith(QLatin1String(".chd"), Qt::CaseInsensitive))
            chds << path;
    }
    _created << chds;
}

// _created is filled by compress jobs only and spans all their inputs, so discs from separate
// inputs can share a playlist. One that cannot be written gives a warning and leaves the job's
// success as it is.
void JobWorker::_writePlaylists() {
    for (const DiscSetPlaylist::Outcome& playlist : DiscSetPlaylist::write(_created))
        _sendLine(playlist.written ? QStringLiteral("Playlist: ") + playlist.path
                                   : QStringLiteral("Warning: playlist ") + playlist.path +
                                         QStringLiteral(" not written: ") + playlist.error);
}

void JobWorker::_saveLog(bool cancelled) {
    const JobOptions& o = _request.options;
    if (!o.saveLog || !_transcript)
        return;
    // Goes to the transcript alone, so the line stands in the saved log without being sent.
    if (cancelled)
        _transcript->add(cancelledLine());
    _transcript->finish();
    // The log folder is resolved against the first input only, or against an empty path when there
    // are none.
    const QString input = _request.inputs.isEmpty() ? QString() : _request.inputs.first();
    const QString warning =
        JobLog::save(ReportFolder::resolve(o.logFolder, input, o.places), operationName(_request.operation),
                     QDateTime::currentDateTime(), _transcript->lines());
    // Sent after the lines were handed over for saving, so the saved log does not hold this
    // warning.
    if (!warning.isEmpty() && !cancelled)
        _sendLine(warning);
}

void JobWorker::_onProgress(qint64 done, qint64 total) {
    // Most likely to be called far more often than it sends: without a message from the throttle,
    // neither the typed progress nor its text line goes out.
    const std::optional<ProgressMessage> message = _throttle.pass(done, total, _fileIndex, _fileCount);
    if (!message)
        return;
    _send(*message);
    _sendLine(progressLine(*message));
}

void JobWorker::_sendLine(const QString& line) {
    if (_transcript)
        _transcript->add(line);
    // The empty level tells the job's own lines from engine lines, which carry theirs.
    _send(OutputLineMessage{line, std::nullopt});
}
