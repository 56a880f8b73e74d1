#pragma once

#include <QDeadlineTimer>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

#include "services/jobs/operation_message.h"
#include "services/jobs/progress_throttle.h"
#include "services/model/job_request.h"

class DatCache;
class JobChannel;
template <typename T> class QPromise;

// Runs one job at a time, each on a thread of its own with its own engine binding (see JobWorker), so the UI
// thread never waits on the engine; the worker's messages come back through a JobChannel. Lives on the UI thread: the
// handlers run there, one message at a time, in the order the worker sent them, and only from the event loop,
// never from inside start() or cancel(). After a job's completion nothing more of it is delivered; once it is
// cancelled, only the lines of its StopReport (what it had done to other files before it stopped), until the next
// start().
class JobRunner : public QObject {
    Q_OBJECT

public:
    // How long a cancelled worker may take to leave the engine before it is let go.
    static constexpr int kLetGoMs = 5000;

    // A progress line is delivered to the progress handler (its figures), then to the line handler.
    using LineHandler = std::function<void(const LogLine& line)>;
    using ProgressHandler = std::function<void(const ProgressMessage& message)>;
    using CompleteHandler = std::function<void(const CompletedMessage& message)>;
    // Each input's record, after that input's lines.
    using RecordHandler = std::function<void(const InputRecord& record)>;

    explicit JobRunner(QObject* parent = nullptr);
    // For tests: the engine library every binding of this handler opens (empty searches the usual places) and
    // the clock of the progress throttle (empty: the system clock).
    JobRunner(QString libraryPath, MillisecondClock clock, QObject* parent = nullptr);
    // Cancels a running job and waits for its worker to leave the engine, at most a few seconds after the job
    // was first cancelled; a worker still inside is then let go.
    ~JobRunner() override;

    // Cancels any earlier job, waits until its worker has left the engine, then starts the new one. The
    // future finishes once the worker runs; it is cancelled when a later start or cancel came first, and
    // carries the error when no thread could be started.
    QFuture<void> start(JobRequest request, LineHandler onLine, ProgressHandler onProgress, CompleteHandler onComplete,
                        RecordHandler onRecord = {});
    // Asks the engine to stop and tears the worker down: nothing more of the job is delivered from the moment
    // of the call but its StopReport's lines, to the line handler. The future finishes once the worker has left the
    // engine and removed its callbacks (at once when no worker is left); until then the engine is asked again every 100
    // ms.
    QFuture<void> cancel();
    // True until the latest worker's thread has ended, cancelled or not; a worker let go stays counted.
    bool hasWorker() const { return _worker != nullptr; }

private:
    struct Subscription {
        LineHandler onLine;
        ProgressHandler onProgress;
        CompleteHandler onComplete;
        RecordHandler onRecord;
    };
    // The thread of one job, until it has ended.
    struct Worker {
        std::shared_ptr<JobChannel> channel;
        std::stop_source stop;
        std::thread thread;
        quint64 job = 0;
        // Once the worker is cancelled: until when the handler's end waits for it.
        QDeadlineTimer letGoAt = QDeadlineTimer::Forever;
    };

    void _takeMessages();
    void _launch(JobRequest request, std::shared_ptr<const Subscription> subscription, QPromise<void>& promise);
    void _whenIdle(std::function<void()> action);
    void _deliver(quint64 job, const OperationMessage& message);
    void _reapWorker();
    void _stopWorker();
    void _cancelEngine();

    // The latest worker until its thread has ended, cancelled or not; start and cancel wait for it.
    std::unique_ptr<Worker> _worker;
    // Numbers the jobs; messages of any other job than the current one are dropped.
    quint64 _job = 0;
    std::shared_ptr<const Subscription> _subscription;
    // The line handler of the job cancelled last, for its StopReport; cleared by start().
    quint64 _stoppedJob = 0;
    LineHandler _onStoppedLine;
    std::vector<std::function<void()>> _idleActions;
    QString _libraryPath;
    MillisecondClock _clock;
    // The disc databases last read, kept for the jobs to come.
    std::shared_ptr<DatCache> _dats;
    QTimer _cancelRepeat;
};
