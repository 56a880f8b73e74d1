#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaly {

// Threads that run posted tasks in the order posted. Signals are blocked in them, so that a signal meant for the
// process reaches a thread that acts on it. A task must not throw.
class WorkerPool {
public:
    // Starts up to `threads` threads (fewer when the system refuses more; none is no error, posts are then
    // dropped). At most `queueLimit` tasks wait at once.
    WorkerPool(unsigned threads, size_t queueLimit);
    // Drops the waiting tasks and waits for the running ones.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // False (and the task dropped) when the queue is full or there are no threads.
    bool post(std::function<void()> task);
    size_t threads() const { return _threads.size(); }

private:
    void _run();

    const size_t _queueLimit;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _queue;
    bool _stopping = false;
    std::vector<std::thread> _threads;
};

} // namespace tessaly
