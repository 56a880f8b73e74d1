#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "util/job_control.h"

namespace tessaly {

// A pool of worker threads that runs numbered jobs (0, 1, 2, ...) and lets the submitting thread collect them
// strictly in order. The caller owns the job buffers: it keeps at most window() jobs in flight and reuses a
// buffer (seq % window()) once that job has been collected. Workers never touch a JobControl.
class OrderedPipeline {
public:
    // work(seq, worker): runs job `seq` on worker thread number `worker` (0 .. threads-1), so per-worker state
    // can be indexed without locking. Exceptions it throws are handed to the caller by wait().
    using Work = std::function<void(uint64_t seq, unsigned worker)>;
    // Starts a thread running `body`; throws std::system_error when the system has no thread to give. Tests
    // pass one that fails on purpose.
    using ThreadFactory = std::function<std::thread(std::function<void()> body)>;

    // threads 0 = all cores; window = jobs in flight (threads() x jobsPerThread). When the system refuses some
    // of the threads the pipeline runs on those it got (threads() tells); when it refuses every one, this
    // throws Error(Resources) "Not enough system resources: ...".
    OrderedPipeline(unsigned threads, unsigned jobsPerThread, Work work, const ThreadFactory& factory = {});
    // Drops jobs not yet started, waits for running ones.
    ~OrderedPipeline();
    OrderedPipeline(const OrderedPipeline&) = delete;
    OrderedPipeline& operator=(const OrderedPipeline&) = delete;

    unsigned threads() const { return unsigned(_workers.size()); }
    unsigned window() const { return _window; }

    // Queues the next job; seq must be the number after the previous submit, and fewer than window() jobs may
    // be uncollected.
    void submit(uint64_t seq);
    // True when job `seq` has finished (successfully or not).
    bool done(uint64_t seq);
    // Blocks until job `seq` (the oldest uncollected) has finished and collects it, rethrowing its exception.
    // Polls job.cancelled() every 20 ms and throws Error(Cancelled).
    void wait(uint64_t seq, JobControl& job);

    // The machine's core count (at least 1).
    static unsigned coreCount();
    // Starts up to `count` threads through `factory` (std::thread when empty), thread i running body(i), and
    // appends them to `workers`. Stops at the first thread the system refuses, so the work runs on those it
    // got; throws Error(Resources) "Not enough system resources: ..." when it refuses the first. Any other
    // exception propagates with the threads already started left in `workers`.
    static void startThreads(unsigned count, const ThreadFactory& factory, const std::function<void(unsigned)>& body,
                             std::vector<std::thread>& workers);

private:
    void _run(unsigned worker);
    void _stop() noexcept;

    struct Slot {
        uint64_t seq = UINT64_MAX;
        bool finished = false;
        std::exception_ptr error;
    };

    Work _work;
    unsigned _window = 0;
    std::mutex _mutex;
    std::condition_variable _queued;
    std::condition_variable _finished;
    std::deque<uint64_t> _queue;
    std::vector<Slot> _slots;
    bool _stopping = false;
    std::vector<std::thread> _workers;
};

} // namespace tessaly
