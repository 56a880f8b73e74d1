/*
 * Shares numbered jobs among worker threads and passes their results on in order. run() starts the
 * threads, then waits, reports progress and polls for cancellation, while each thread loops in
 * work(): take the next number, produce it without the lock, then deliver whatever is next in line
 * unless another worker is already delivering. They all meet in one RunState under its mutex. A
 * failed step, a cancellation or the end of the jobs sets `stopping`, after which run() joins the
 * threads and reports the outcome.
 */
#include "util/ordered_delivery.h"

#include "tessaly_ffi.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/error.h"
#include "util/ordered_pipeline.h"

namespace tessaly {

namespace {

// What the workers of one run share; every field is guarded by `mutex`.
struct RunState {
    RunState(uint64_t count, unsigned window) : count(count), window(window), produced(window, 0) {}

    const uint64_t count;
    const unsigned window;
    std::mutex mutex;
    std::condition_variable room;     // workers waiting for a job within the window
    std::condition_variable finished; // the calling thread
    uint64_t nextJob = 0;
    uint64_t nextDelivery = 0;
    std::vector<char> produced; // by slot: produced, not yet delivered
    bool delivering = false;
    bool stopping = false;
    unsigned waitingForRoom = 0;
    unsigned running = 0;
    std::exception_ptr error;

    // Call with the mutex held. The first exception is kept and later ones are dropped, as run()
    // can rethrow just one.
    void fail(std::exception_ptr e) {
        if (!error)
            error = std::move(e);
        stopping = true;
        room.notify_all();
        finished.notify_all();
    }
};

void work(RunState& s, unsigned worker, const OrderedDelivery::Produce& produce,
          const OrderedDelivery::Deliver& deliver) {
    std::unique_lock lock(s.mutex);
    for (;;) {
        // A slot is free again once its job is delivered. With window 4 and nextDelivery 3, jobs 3
        // to 6 hold slots 3, 0, 1 and 2; job 7 would need slot 3 again, so it waits (7 >= 3 + 4).
        while (!s.stopping && s.nextJob < s.count && s.nextJob >= s.nextDelivery + s.window) {
            ++s.waitingForRoom;
            s.room.wait(lock);
            --s.waitingForRoom;
        }
        if (s.stopping || s.nextJob >= s.count)
            break;
        const uint64_t seq = s.nextJob++;
        lock.unlock();
        try {
            produce(seq, worker);
        } catch (...) {
            lock.lock();
            s.fail(std::current_exception());
            break;
        }
        lock.lock();
        s.produced[seq % s.window] = 1;
        // Whoever delivers checks again for the next job before letting go, so a job produced meanwhile is
        // never left behind.
        if (s.delivering)
            continue;
        s.delivering = true;
        while (!s.stopping && s.nextDelivery < s.count && s.produced[s.nextDelivery % s.window]) {
            const uint64_t next = s.nextDelivery;
            // Unlocked, so other workers go on producing; `delivering` keeps them from delivering
            // at the same time.
            lock.unlock();
            try {
                deliver(next);
            } catch (...) {
                lock.lock();
                s.fail(std::current_exception());
                break;
            }
            lock.lock();
            s.produced[next % s.window] = 0;
            ++s.nextDelivery;
            // Each delivery opens the window by one job, so waking one waiter is enough.
            if (s.waitingForRoom > 0)
                s.room.notify_one();
        }
        s.delivering = false;
        if (s.nextDelivery == s.count)
            s.finished.notify_all();
    }
    if (--s.running == 0)
        s.finished.notify_all();
}

} // namespace

OrderedDelivery::OrderedDelivery(unsigned threads, unsigned window, OrderedPipeline::ThreadFactory factory)
    : _threads(threads ? threads : OrderedPipeline::coreCount()), _window(std::max(window, _threads)),
      _factory(std::move(factory)) {}

void OrderedDelivery::run(uint64_t count, const Produce& produce, const Deliver& deliver, JobControl& job,
                          const Progress& progress) const {
    if (count == 0)
        return;
    RunState s(count, _window);
    std::vector<std::thread> workers;
    workers.reserve(_threads);
    {
        // The workers wait for this lock, so none looks at `running` before it is set.
        std::lock_guard lock(s.mutex);
        // No more threads than jobs: 3 jobs with 8 threads allowed start 3.
        OrderedPipeline::startThreads(
            unsigned(std::min<uint64_t>(_threads, count)), _factory,
            [&s, &produce, &deliver](unsigned worker) { work(s, worker, produce, deliver); }, workers);
        s.running = unsigned(workers.size());
    }
    if (workers.size() < std::min<uint64_t>(_threads, count))
        job.log(TESSALY_LOG_WARNING, "Decoding on " + std::to_string(workers.size()) + " of " +
                                         std::to_string(_threads) + " threads: the system would not start more");

    bool cancelled = false;
    std::exception_ptr callerError;
    std::unique_lock lock(s.mutex);
    try {
        while (s.running > 0 && s.nextDelivery < count && !s.error && !cancelled) {
            // The timeout bounds how long a cancellation goes unnoticed; an early wake just
            // reports progress sooner.
            s.finished.wait_for(lock, std::chrono::milliseconds(20));
            const uint64_t delivered = s.nextDelivery;
            lock.unlock();
            cancelled = job.cancelled();
            progress(delivered);
            lock.lock();
        }
    } catch (...) {
        // The callbacks run with the lock released, so an exception from them arrives here without
        // it, yet `stopping` must be set under it.
        if (!lock.owns_lock())
            lock.lock();
        callerError = std::current_exception();
    }
    s.stopping = true;
    s.room.notify_all();
    lock.unlock();
    for (auto& t : workers)
        t.join();
    if (callerError)
        std::rethrow_exception(callerError);
    if (s.error)
        std::rethrow_exception(s.error);
    // Asked once more, so a cancellation after the last poll still ends the run as cancelled, even
    // with every job delivered.
    if (cancelled || job.cancelled())
        throw Error(ErrorCode::Cancelled, "Cancelled");
    // The loop can end before the last count was reported.
    progress(s.nextDelivery);
}

} // namespace tessaly
