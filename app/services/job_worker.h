#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "services/job_request.h"
#include "services/operation_message.h"
#include "services/progress_throttle.h"

class TessalyFfi;

// The body of one job, run on the job's own thread with that thread's own engine binding.
//
// It sends a header line, then per input "Processing: <path>", the operation's working line ("Hashing...",
// "Extracting...", "Compressing..."; none for read) and the result's lines (see ResultLines); engine log lines
// and throttled progress (a ProgressMessage and its "Progress: " line) come in between. It ends with "Done." or
// "Completed with errors." and the completion. Without the engine library it sends two lines and a failed
// completion instead. The engine's callbacks are installed for the inputs and removed on every way out.
class JobWorker {
public:
    // Delivers one message; called from the worker's thread and, for engine log lines, from any engine thread.
    using Send = std::function<void(const OperationMessage& message)>;
    // True once the job is to stop: no further engine call starts and nothing more is sent.
    using StopRequested = std::function<bool()>;

    // libraryPath: the engine library the binding opens (empty searches the usual places); clock: for the
    // progress throttle (empty: the system clock).
    JobWorker(JobRequest request, Send send, StopRequested stopRequested, QString libraryPath = {},
              MillisecondClock clock = {});

    void run();

private:
    void _run();
    void _runInput(TessalyFfi& ffi, const QString& path);
    std::optional<QString> _callEngine(TessalyFfi& ffi, const QString& path);
    void _onProgress(qint64 done, qint64 total);
    void _sendLine(const QString& line);

    const JobRequest _request;
    const Send _send;
    const StopRequested _stopRequested;
    const QString _libraryPath;
    ProgressThrottle _throttle;

    // The job's state, shared by the loop and the progress handler, which runs on this thread.
    int _fileIndex = 0;
    int _fileCount = 1;
    bool _succeeded = true;
    std::optional<QString> _lastError;
};
