/*
 * Runs a job on its own thread and hands the job's messages to the caller's handlers through
 * queued signals. A start first cancels what came before, then waits in _idleActions until the old
 * thread has ended; _onWorkerFinished runs those actions. The number _job, raised by each cancel
 * and so by each start, tells messages and waiting starts of the current job from stale ones.
 * _worker is set only while a started thread has not been cleared away.
 */
#include "services/operation_handler.h"

#include <QPointer>
#include <QPromise>
#include <QThread>

#include <stdexcept>

#include "services/job_reporter.h"
#include "services/job_worker.h"
#include "services/tessaly_ffi.h"

namespace {

constexpr int kCancelRepeatMs = 100;

template <typename... Ts> struct Overloaded : Ts... { using Ts::operator()...; };

} // namespace

OperationHandler::OperationHandler(QObject* parent) : OperationHandler(QString(), MillisecondClock(), parent) {}

OperationHandler::OperationHandler(QString libraryPath, MillisecondClock clock, QObject* parent)
    : QObject(parent), _libraryPath(std::move(libraryPath)), _clock(std::move(clock)) {
    _cancelRepeat.setInterval(kCancelRepeatMs);
    // Ticks only between a cancel() with a live worker and the end of that worker's thread.
    connect(&_cancelRepeat, &QTimer::timeout, this, [this] { _cancelEngine(); });
}

OperationHandler::~OperationHandler() {
    // Waiting callers' futures end cancelled with their promises.
    _idleActions.clear();
    _subscription.reset();
    if (!_worker)
        return;
    // From here the destructor alone decides who deletes the thread; _onWorkerFinished no longer
    // runs for it.
    disconnect(_worker, nullptr, this, nullptr);
    // Sets the let-go deadline unless an earlier cancel did, so time already spent waiting counts
    // towards the limit of the loop below.
    _stopWorker();
    // The engine ends a cancelled call soon; asking again covers a call the worker entered just after the
    // previous request.
    do
        _cancelEngine();
    while (!_worker->wait(QDeadlineTimer(kCancelRepeatMs)) && !_letGoAt.hasExpired());
    if (_worker->isFinished())
        delete _worker;
    else // let go: the thread object goes once the thread ends, if an event loop still runs by then
        connect(_worker, &QThread::finished, _worker, &QObject::deleteLater);
}

QFuture<void> OperationHandler::start(JobRequest request, LineHandler onLine, ProgressHandler onProgress,
                                      CompleteHandler onComplete) {
    cancel();
    // Read after cancel() has raised the number; a later start or cancel raises it again and makes
    // this request stale.
    const quint64 job = _job;
    // std::function needs a callable that can be copied and QPromise can only be moved, so the
    // action shares it.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    auto subscription = std::make_shared<const Subscription>(
        Subscription{std::move(onLine), std::move(onProgress), std::move(onComplete)});
    _whenIdle([this, job, promise, request = std::move(request), subscription]() mutable {
        // Example: two starts come while an old worker runs and take numbers 5 and 6. Once it has
        // ended, the first finds 5 != 6 and cancels its future, and the second launches.
        if (job != _job) {
            promise->future().cancel();
            promise->finish();
            return;
        }
        _launch(std::move(request), std::move(subscription), *promise);
    });
    return future;
}

QFuture<void> OperationHandler::cancel() {
    // Messages of the old job may still sit in the event queue; the raised number makes _deliver
    // drop them.
    ++_job;
    _subscription.reset();
    if (_worker) {
        _stopWorker();
        _cancelEngine();
        // A worker that entered the engine just after that request would run its whole call; asking again
        // until it has left closes that gap. No later job runs meanwhile: start waits for this worker.
        _cancelRepeat.start();
    }
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    _whenIdle([promise] { promise->finish(); });
    return future;
}

// Must run only while _worker is null, which _whenIdle ensures. The promise is finished on both
// paths, with an exception when the thread did not start.
void OperationHandler::_launch(JobRequest request, std::shared_ptr<const Subscription> subscription,
                               QPromise<void>& promise) {
    _subscription = std::move(subscription);
    auto* reporter = new JobReporter;
    // The job number is captured by value, so each queued message keeps the number of the job that
    // sent it.
    connect(
        reporter, &JobReporter::sent, this,
        [this, job = _job](const OperationMessage& message) { _deliver(job, message); }, Qt::QueuedConnection);
    auto send = [reporter](const OperationMessage& message) {
        reporter->send(message);
    };
    // Asks the thread it is called on, so it answers for the job only when called from the
    // worker's thread.
    auto stopRequested = [] {
        return QThread::currentThread()->isInterruptionRequested();
    };
    QThread* thread = QThread::create([reporter, worker = std::make_shared<JobWorker>(
                                                     std::move(request), send, stopRequested, _libraryPath, _clock)] {
        // The running thread owns the reporter and deletes it on the thread it was moved to.
        const std::unique_ptr<JobReporter> owned(reporter);
        worker->run();
    });
    // Has to come before the start: an object can only be moved away by the thread it lives in.
    reporter->moveToThread(thread);
    connect(thread, &QThread::finished, this, [this, thread] { _onWorkerFinished(thread); });
    thread->start();
    // Neither running nor finished means the start failed. The thread's function never took the
    // reporter over, so both are deleted here.
    if (!thread->isRunning() && !thread->isFinished()) {
        delete thread;
        delete reporter;
        _subscription.reset();
        promise.setException(std::make_exception_ptr(std::runtime_error("no thread could be started for the job")));
        promise.finish();
        return;
    }
    _worker = thread;
    // Forever stands for "no stop requested yet"; _stopWorker replaces it with a real deadline.
    _letGoAt = QDeadlineTimer::Forever;
    promise.finish();
}

void OperationHandler::_whenIdle(std::function<void()> action) {
    if (_worker)
        _idleActions.push_back(std::move(action));
    else
        action();
}

void OperationHandler::_deliver(quint64 job, const OperationMessage& message) {
    if (job != _job || !_subscription)
        return;
    // A handler may cancel, start another job or destroy this handler: nothing here touches it afterwards.
    const std::shared_ptr<const Subscription> subscription = _subscription;
    std::visit(Overloaded{
                   [&](const OutputLineMessage& line) {
                       if (subscription->onLine)
                           subscription->onLine(line);
                   },
                   [&](const ProgressMessage& progress) {
                       if (subscription->onProgress)
                           subscription->onProgress(progress);
                   },
                   [&](const CompletedMessage& completed) {
                       // Cleared before the handler runs, since the handler may start a new job or
                       // destroy this object.
                       _subscription.reset();
                       if (subscription->onComplete)
                           subscription->onComplete(completed);
                   },
               },
               message);
}

void OperationHandler::_onWorkerFinished(QThread* thread) {
    if (thread != _worker)
        return;
    // The finished signal is emitted shortly before the thread has really ended, and a QThread
    // must not be deleted while it runs.
    _worker->wait();
    delete _worker;
    _worker = nullptr;
    _cancelRepeat.stop();
    QPointer<OperationHandler> self(this);
    std::vector<std::function<void()>> actions;
    // Taken out first, so actions that queue more or destroy this handler do not disturb the loop;
    // the pointer check then ends it.
    actions.swap(_idleActions);
    for (std::function<void()>& action : actions) {
        if (!self)
            return;
        action();
    }
}

// Needs a worker. Only the first request sets the deadline; repeated cancels do not push it back.
void OperationHandler::_stopWorker() {
    _worker->requestInterruption();
    if (_letGoAt.isForever())
        _letGoAt.setRemainingTime(kLetGoMs);
}

void OperationHandler::_cancelEngine() {
    TessalyFfi& ffi = TessalyFfi::instance();
    ffi.setLibraryPath(_libraryPath);
    if (ffi.load())
        ffi.cancel();
}
