#include "services/job_worker.h"

#include <QScopeGuard>

#include <exception>

#include "services/result_lines.h"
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

JobWorker::JobWorker(JobRequest request, Send send, StopRequested stopRequested, QString libraryPath,
                     MillisecondClock clock)
    : _request(std::move(request)), _send(std::move(send)), _stopRequested(std::move(stopRequested)),
      _libraryPath(std::move(libraryPath)), _throttle(std::move(clock)) {}

void JobWorker::run() {
    // Nothing may leave the thread as an exception: a fault of the job's own ends it as a failed job.
    try {
        _run();
    } catch (const std::exception& fault) {
        const QString reason = QString::fromLocal8Bit(fault.what());
        _sendLine(QStringLiteral("Error: ") + reason);
        _send(CompletedMessage{false, reason});
    }
}

void JobWorker::_run() {
    TessalyFfi& ffi = TessalyFfi::instance();
    ffi.setLibraryPath(_libraryPath);
    if (!ffi.load()) {
        _sendLine(QStringLiteral("Native library not found."));
        _sendLine(QStringLiteral("Build tessaly_ffi first: cmake --build build --target tessaly_ffi"));
        _send(CompletedMessage{false, QStringLiteral("Native library not loaded")});
        return;
    }
    _sendLine(QStringLiteral("Tessaly ") + ffi.version().value_or(QStringLiteral("?")) + QStringLiteral(" \u2014 ") +
              operationDisplayName(_request.operation));
    _fileCount = std::max(1, static_cast<int>(_request.inputs.size()));

    {
        const auto removeCallbacks = qScopeGuard([&ffi] {
            ffi.clearProgressCallback();
            ffi.clearLogCallback();
        });
        // Runs on any engine thread: it touches nothing but the sender.
        ffi.installLogCallback([send = _send](int level, const QString& text) {
            if (!text.trimmed().isEmpty())
                send(OutputLineMessage{text, level});
        });
        ffi.installProgressCallback([this](qint64 done, qint64 total) { _onProgress(done, total); });
        for (const QString& path : _request.inputs) {
            if (_stopRequested())
                break;
            _runInput(ffi, path);
        }
    }

    if (_stopRequested())
        return;
    _sendLine(_succeeded ? QStringLiteral("Done.") : QStringLiteral("Completed with errors."));
    _send(CompletedMessage{_succeeded, _lastError});
}

void JobWorker::_runInput(TessalyFfi& ffi, const QString& path) {
    ++_fileIndex;
    _sendLine(QStringLiteral("Processing: ") + path);
    if (const QString line = workingLine(_request.operation); !line.isEmpty())
        _sendLine(line);

    const ResultOutcome outcome = ResultLines::forResult(_request.operation, path, _callEngine(ffi, path));
    for (const QString& line : outcome.lines)
        _sendLine(line);
    if (outcome.failed)
        _succeeded = false;
    if (outcome.error)
        _lastError = outcome.error;
}

std::optional<QString> JobWorker::_callEngine(TessalyFfi& ffi, const QString& path) {
    const JobOptions& o = _request.options;
    switch (_request.operation) {
    case ChdOperation::read:
        return ffi.read(path);
    case ChdOperation::hash:
        return ffi.hash(path, o.algorithms);
    case ChdOperation::extract:
        return ffi.extract(path, o.outputDir, o.splitBin, o.cueStyle);
    case ChdOperation::compress:
        return ffi.compress(path, o.outputPath, o.codec, o.hunkSize, o.unitSize, o.threads, o.cueStyle, o.splitBin);
    }
    return std::nullopt;
}

void JobWorker::_onProgress(qint64 done, qint64 total) {
    const std::optional<ProgressMessage> message = _throttle.pass(done, total, _fileIndex, _fileCount);
    if (!message)
        return;
    _send(*message);
    _sendLine(progressLine(*message));
}

void JobWorker::_sendLine(const QString& line) {
    _send(OutputLineMessage{line, std::nullopt});
}
