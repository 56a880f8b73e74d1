/*
 * Runs queued tasks on a fixed set of threads. post() and the workers share the queue and the stop
 * flag under one mutex; a post wakes one worker, which takes the oldest task. The destructor sets
 * the flag, empties the queue and joins the threads.
 */
#include "mount/worker_pool.h"

#include <csignal>
#include <pthread.h>
#include <system_error>

namespace tessaly {

WorkerPool::WorkerPool(unsigned threads, size_t queueLimit) : _queueLimit(queueLimit) {
    // New threads inherit the mask of the thread that starts them.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    for (unsigned i = 0; i < threads; ++i) {
        try {
            _threads.emplace_back([this] { _run(); });
        } catch (const std::system_error&) {
            break;
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        _queue.clear();
    }
    _wake.notify_all();
    for (std::thread& thread : _threads)
        thread.join();
}

bool WorkerPool::post(std::function<void()> task) {
    {
        std::lock_guard lock(_mutex);
        if (_threads.empty() || _stopping || _queue.size() >= _queueLimit)
            return false;
        _queue.push_back(std::move(task));
    }
    _wake.notify_one();
    return true;
}

void WorkerPool::_run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
            // Tested before the queue is touched, so a stopping pool starts no further task.
            if (_stopping)
                return;
            task = std::move(_queue.front());
            _queue.pop_front();
        }
        // Runs with the mutex released, so other workers can take tasks and post() can add them
        // meanwhile.
        task();
    }
}

} // namespace tessaly
