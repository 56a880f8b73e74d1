/*
 * Starts, cancels and reaps the thread of one job at a time and hands its messages to the caller's
 * handlers. start() first cancels, then queues the launch until the old worker is gone;
 * _takeMessages() drains the channel, delivers each message and, once the worker has ended, joins
 * it and runs the queued actions. The job number ties these together: cancel() raises it, so
 * messages and launches that carry an older number are ignored.
 */
#include "services/jobs/job_runner.h"

#include <QPointer>
#include <QPromise>

#include <system_error>

#include "services/dat/dat_cache.h"
#include "services/engine/engine_binding.h"
#include "services/jobs/job_channel.h"
#include "services/jobs/job_worker.h"

namespace {

// Both the pause between repeated cancel requests and the length of each wait in the destructor.
constexpr int kCancelRepeatMs = 100;

// Joins several lambdas into one visitor for std::visit, which does not compile if a message type
// has no matching overload.
template <typename... Ts> struct Overloaded : Ts... { using Ts::operator()...; };

} // namespace

JobRunner::JobRunner(QObject* parent) : JobRunner(QString(), MillisecondClock(), parent) {}

JobRunner::JobRunner(QString libraryPath, MillisecondClock clock, QObject* parent)
    : QObject(parent), _libraryPath(std::move(libraryPath)), _clock(std::move(clock)),
      _dats(std::make_shared<DatCache>()) {
    _cancelRepeat.setInterval(kCancelRepeatMs);
    connect(&_cancelRepeat, &QTimer::timeout, this, [this] { _cancelEngine(); });
}

JobRunner::~JobRunner() {
    // Waiting callers' futures end cancelled with their promises.
    _idleActions.clear();
    // Dropped first so that no handler can be called while the worker is being stopped.
    _subscription.reset();
    if (!_worker)
        return;
    _worker->channel->detach();
    _stopWorker();
    // The engine ends a cancelled call soon; asking again covers a call the worker entered just after the
    // previous request.
    bool ended = false;
    // The body runs before the deadline is tested, so the engine is asked and the worker waited
    // for at least once, even when an earlier cancel() has used up the time.
    do {
        _cancelEngine();
        ended = _worker->channel->waitEnded(std::chrono::milliseconds(kCancelRepeatMs));
    } while (!ended && !_worker->letGoAt.hasExpired());
    if (ended)
        _worker->thread.join();
    else // let go: the thread ends on its own, holding only what it owns
        _worker->thread.detach();
}

QFuture<void> JobRunner::start(JobRequest request, LineHandler onLine, ProgressHandler onProgress,
                               CompleteHandler onComplete, RecordHandler onRecord) {
    cancel();
    // Has to follow cancel(), which may just have stored the handler of the job it stopped.
    _onStoppedLine = nullptr;
    const quint64 job = _job;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    auto subscription = std::make_shared<const Subscription>(
        Subscription{std::move(onLine), std::move(onProgress), std::move(onComplete), std::move(onRecord)});
    // The action compares its own number with the current one when it runs. With job 1 still
    // stopping, two more starts queue jobs 2 and 3: once the worker is reaped, 2 differs from 3
    // and its future is cancelled, then 3 launches.
    _whenIdle([this, job, promise, request = std::move(request), subscription]() mutable {
        if (job != _job) {
            promise->future().cancel();
            promise->finish();
            return;
        }
        _launch(std::move(request), std::move(subscription), *promise);
    });
    return future;
}

QFuture<void> JobRunner::cancel() {
    // True only for a running job that has not completed or been cancelled yet, so a second
    // cancel() keeps the handler stored by the first.
    if (_subscription && _worker && _worker->job == _job) {
        _stoppedJob = _job;
        _onStoppedLine = _subscription->onLine;
    }
    ++_job;
    _subscription.reset();
    if (_worker) {
        _worker->channel->discard();
        _stopWorker();
        _cancelEngine();
        // A worker that entered the engine just after that request would run its whole call; asking again
        // until it has left closes that gap. No later job runs meanwhile: start waits for this worker.
        _cancelRepeat.start();
    }
    // Shared because std::function needs a copyable callable and QPromise can only be moved.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    _whenIdle([promise] { promise->finish(); });
    return future;
}

void JobRunner::_launch(JobRequest request, std::shared_ptr<const Subscription> subscription, QPromise<void>& promise) {
    auto worker = std::make_unique<Worker>();
    worker->channel = std::make_shared<JobChannel>(this, &JobRunner::_takeMessages);
    worker->job = _job;
    // The thread holds the channel by shared pointer and the stop state by token, so both outlive
    // this object if the worker is let go.
    const std::shared_ptr<JobChannel> channel = worker->channel;
    JobWorker body(
        std::move(request), [channel](const OperationMessage& message) { channel->send(message); },
        [stop = worker->stop.get_token()] { return stop.stop_requested(); }, _libraryPath, _clock, _dats);
    try {
        worker->thread = std::thread([channel, body = std::move(body)]() mutable {
            body.run();
            channel->markEnded();
        });
    } catch (const std::system_error&) {
        // Neither _worker nor _subscription is set yet, so the runner stays idle and the error
        // reaches the caller through the future alone.
        promise.setException(std::current_exception());
        promise.finish();
        return;
    }
    // The thread may have sent messages by now, but their wake-up is queued to this thread and
    // cannot run before these members are set.
    _subscription = std::move(subscription);
    _worker = std::move(worker);
    promise.finish();
}

void JobRunner::_whenIdle(std::function<void()> action) {
    if (_worker)
        _idleActions.push_back(std::move(action));
    else
        action();
}

void JobRunner::_takeMessages() {
    if (!_worker)
        return;
    const quint64 job = _worker->job;
    JobChannel::Batch batch = _worker->channel->take();
    // A handler may destroy the runner. It may also start a job, but _worker stays the same until
    // _reapWorker(), as a launch waits for that.
    QPointer<JobRunner> self(this);
    for (const OperationMessage& message : batch.messages) {
        _deliver(job, message);
        if (!self)
            return;
    }
    if (batch.ended)
        _reapWorker();
}

void JobRunner::_deliver(quint64 job, const OperationMessage& message) {
    if (const auto* report = std::get_if<StopReport>(&message); report && job == _stoppedJob && _onStoppedLine) {
        // Held by value: a handler may start another job, which clears it.
        const LineHandler onLine = _onStoppedLine;
        QPointer<JobRunner> self(this);
        for (const LogLine& line : report->lines) {
            onLine(line);
            if (!self || _onStoppedLine == nullptr)
                return;
        }
        return;
    }
    if (job != _job || !_subscription)
        return;
    // A handler may cancel, start another job or destroy this handler: nothing here touches it afterwards.
    const std::shared_ptr<const Subscription> subscription = _subscription;
    std::visit(Overloaded{
                   [&](const LogLine& line) {
                       if (line.kind == LogLine::Kind::progress && subscription->onProgress) {
                           QPointer<JobRunner> self(this);
                           subscription->onProgress(line.progress);
                           if (!self || job != _job)
                               return;
                       }
                       if (subscription->onLine)
                           subscription->onLine(line);
                   },
                   [&](const InputRecord& record) {
                       if (subscription->onRecord)
                           subscription->onRecord(record);
                   },
                   [&](const StopReport&) {},
                   [&](const CompletedMessage& completed) {
                       // Reset before the handler runs, so a cancel() made inside it does not
                       // treat the completed job as stopped.
                       _subscription.reset();
                       if (subscription->onComplete)
                           subscription->onComplete(completed);
                   },
               },
               message);
}

void JobRunner::_reapWorker() {
    _worker->thread.join(); // returns at once but for the thread's own teardown
    _worker.reset();
    _cancelRepeat.stop();
    QPointer<JobRunner> self(this);
    std::vector<std::function<void()>> actions;
    // Swapped out first, so an action that queues another one does not change the vector being
    // walked.
    actions.swap(_idleActions);
    for (std::function<void()>& action : actions) {
        if (!self)
            return;
        action();
    }
}

void JobRunner::_stopWorker() {
    _worker->stop.request_stop();
    // The deadline is set by the first stop only: a job cancelled 3 seconds before the destructor
    // runs has 2 of its 5 seconds left there.
    if (_worker->letGoAt.isForever())
        _worker->letGoAt.setRemainingTime(kLetGoMs);
}

void JobRunner::_cancelEngine() {
    EngineBinding& engine = EngineBinding::instance();
    engine.setLibraryPath(_libraryPath);
    if (engine.load())
        engine.cancel();
}
