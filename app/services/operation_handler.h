#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "services/isolate_request.h"
#include "services/job_options.h"

class ReplyPort;
class WorkerThread;

// Runs one job at a time: one operation over an ordered list of input paths, in a worker thread with its
// own engine binding, so the UI thread never waits on the engine. Lives on the UI thread; the three
// handlers run there, one message at a time, in the order the worker sent them.
//
// The worker sends a header line, then per input "Processing: <path>", the operation's line ("Hashing...",
// "Extracting...", "Compressing..."), the result's lines or an "Error: " line; engine log lines and
// "Progress: " lines (at most one per 300 ms, plus each report that reaches its total) come in between.
// It ends with "Done." or "Completed with errors." and the completion. The handlers are only ever called
// from the event loop, never from inside start() or cancel().
class OperationHandler : public QObject {
    Q_OBJECT

public:
    using LineHandler = std::function<void(const QString& line)>;
    using ProgressHandler = std::function<void(double progress)>;
    using CompleteHandler = std::function<void(bool succeeded, const std::optional<QString>& lastError)>;

    explicit OperationHandler(QObject* parent = nullptr);
    // For tests: the engine library every binding of this handler opens (empty searches the usual
    // places) and the clock of the progress throttle (empty: the system clock).
    OperationHandler(QString libraryPath, MillisecondClock clock, QObject* parent = nullptr);
    // Cancels a running job and waits a few seconds at most for its worker to leave the engine.
    ~OperationHandler() override;

    // Cancels any earlier job, waits until its worker has left the engine, then starts the new one. The
    // future finishes once the worker runs; it is cancelled when a later start or cancel came first, and
    // carries the error when no thread could be started. operation: "read", "compress", "extract", "hash".
    QFuture<void> start(const QString& operation, const QStringList& inputs, const JobOptions& options,
                        LineHandler onLine, ProgressHandler onProgress, CompleteHandler onComplete);
    // Asks the engine to stop and tears the worker down: nothing more of the job is delivered from the
    // moment of the call. The future finishes once the worker has left the engine and removed its
    // callbacks (at once when no worker runs).
    QFuture<void> cancel();

protected:
    void customEvent(QEvent* event) override;

private:
    struct Subscription {
        LineHandler onLine;
        ProgressHandler onProgress;
        CompleteHandler onComplete;
    };

    void _launch(IsolateRequest request, std::shared_ptr<const Subscription> subscription, QPromise<void>& promise);
    void _whenIdle(std::function<void()> action);
    void _deliver();
    void _reapWorker();
    void _cancelEngine();
    void _cleanup();

    static void _isolateEntry(IsolateRequest request);
    static QString _displayOperationName(const QString& operation);
    // Sends the lines of one successful result record; throws when a value is of the wrong kind, after
    // sending the lines that came before it.
    static void _formatResult(ReplyPort& replyPort, const QString& operation, const nlohmann::json& record);

    std::shared_ptr<WorkerThread> _worker;
    std::shared_ptr<ReplyPort> _replyPort;
    std::shared_ptr<const Subscription> _subscription;
    // The latest worker until its thread has ended; start and cancel wait for it.
    std::shared_ptr<WorkerThread> _lastWorker;
    std::vector<std::function<void()>> _idleActions;
    quint64 _generation = 0;
    QString _libraryPath;
    MillisecondClock _clock;
    QTimer _cancelRepeat; // asks the engine again while a cancelled worker is still inside it
};
