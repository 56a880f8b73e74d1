/*
 * Runs numbered jobs on a set of threads and keeps each outcome in a slot until the submitter
 * collects it. submit() resets slot seq % _window and queues the number; _run() takes it, calls
 * _work without the lock and marks the slot finished; wait() blocks on that mark and rethrows a
 * stored exception. One mutex guards the queue, the slots and the stop flag, while _queued wakes
 * workers and _finished wakes the waiting caller.
 */
#include "util/ordered_pipeline.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <string>
#include <system_error>

#include "util/error.h"

namespace tessaly {

unsigned OrderedPipeline::coreCount() {
    // hardware_concurrency() may return 0 when the count is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

void OrderedPipeline::startThreads(unsigned count, const ThreadFactory& factory,
                                   const std::function<void(unsigned)>& body, std::vector<std::thread>& workers) {
    std::string refusal;
    for (unsigned i = 0; i < count; ++i) {
        try {
            std::function<void()> run = [body, i] {
                body(i);
            };
            workers.push_back(factory ? factory(std::move(run)) : std::thread(std::move(run)));
        } catch (const std::system_error& error) {
            refusal = error.what();
            break;
        } catch (const std::bad_alloc&) {
            refusal = "out of memory";
            break;
        }
    }
    if (workers.empty())
        throw Error(ErrorCode::Resources,
                    "Not enough system resources: cannot start a worker thread (" + refusal + ")");
}

OrderedPipeline::OrderedPipeline(unsigned threads, unsigned jobsPerThread, Work work, const ThreadFactory& factory)
    : _work(std::move(work)) {
    if (threads == 0)
        threads = coreCount();
    // Reserved up front so that push_back in startThreads cannot run out of memory with a running
    // thread in hand.
    _workers.reserve(threads);
    try {
        startThreads(
            threads, factory, [this](unsigned worker) { _run(worker); }, _workers);
    } catch (...) {
        // The destructor does not run for a constructor that throws, and destroying a joinable
        // std::thread would terminate the program.
        _stop();
        throw;
    }
    // No job is queued yet, so the workers do not look at the slots before this.
    try {
        std::lock_guard lock(_mutex);
        // Counts the threads actually started: 8 asked for, 6 granted and 2 jobs each give 12.
        _window = unsigned(_workers.size()) * std::max(1u, jobsPerThread);
        _slots.resize(_window);
    } catch (...) {
        _stop();
        throw;
    }
}

OrderedPipeline::~OrderedPipeline() {
    _stop();
}

void OrderedPipeline::_stop() noexcept {
    {
        std::lock_guard lock(_mutex);
        // Set under the mutex, so a worker about to sleep cannot miss it.
        _stopping = true;
        _queue.clear();
    }
    _queued.notify_all();
    for (auto& t : _workers)
        if (t.joinable())
            t.join();
}

void OrderedPipeline::submit(uint64_t seq) {
    {
        std::lock_guard lock(_mutex);
        Slot& slot = _slots[seq % _window];
        slot.seq = seq;
        slot.finished = false;
        slot.error = nullptr;
        _queue.push_back(seq);
    }
    _queued.notify_one();
}

bool OrderedPipeline::done(uint64_t seq) {
    std::lock_guard lock(_mutex);
    const Slot& slot = _slots[seq % _window];
    // The number is compared too, since the slot may still hold another job with the same
    // remainder.
    return slot.seq == seq && slot.finished;
}

void OrderedPipeline::wait(uint64_t seq, JobControl& job) {
    std::unique_lock lock(_mutex);
    Slot& slot = _slots[seq % _window];
    while (!(slot.seq == seq && slot.finished)) {
        if (job.cancelled())
            throw Error(ErrorCode::Cancelled, "Cancelled");
        _finished.wait_for(lock, std::chrono::milliseconds(20));
    }
    // A job already finished skips the loop, so cancellation is checked here too and wins over the
    // job's own error.
    if (job.cancelled())
        throw Error(ErrorCode::Cancelled, "Cancelled");
    if (slot.error) {
        std::exception_ptr error = slot.error;
        slot.error = nullptr;
        std::rethrow_exception(error);
    }
}

void OrderedPipeline::_run(unsigned worker) {
    std::unique_lock lock(_mutex);
    for (;;) {
        _queued.wait(lock, [this] { return _stopping || !_queue.empty(); });
        if (_stopping)
            return;
        const uint64_t seq = _queue.front();
        _queue.pop_front();
        lock.unlock();
        std::exception_ptr error;
        try {
            _work(seq, worker);
        } catch (...) {
            // Kept for wait(), because an exception leaving a thread function would terminate the
            // program.
            error = std::current_exception();
        }
        lock.lock();
        Slot& slot = _slots[seq % _window];
        slot.finished = true;
        slot.error = error;
        _finished.notify_all();
    }
}

} // namespace tessaly
