/*
 * Runs a job body on a thread and reports its end through a state block that the handle and the
 * thread both own by shared_ptr. The finished flag, the receiver pointer and the posting of the
 * event all sit under one mutex, which orders detachReceiver() against the wake-up.
 */
#include "services/worker_thread.h"

#include <QCoreApplication>

#include <condition_variable>
#include <mutex>

// Shared with the running thread, which may outlive the handle.
struct WorkerThread::State {
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
    QObject* receiver = nullptr;
    QEvent::Type wakeUpType = QEvent::None;
};

WorkerThread::WorkerThread(QObject* receiver, QEvent::Type wakeUpType) : _state(std::make_shared<State>()) {
    _state->receiver = receiver;
    _state->wakeUpType = wakeUpType;
}

WorkerThread::~WorkerThread() {
    detachReceiver();
    if (_thread.joinable())
        _thread.detach();
}

void WorkerThread::start(std::function<void()> body) {
    // Captures a copy of the shared pointer, not `this`, so the thread can still write its result
    // after the handle is destroyed.
    _thread = std::thread([state = _state, body = std::move(body)] {
        body();
        std::lock_guard lock(state->mutex);
        state->finished = true;
        state->finishedChanged.notify_all();
        // Posting under the lock means detachReceiver() either clears the pointer first or returns
        // once the event is queued.
        if (state->receiver)
            QCoreApplication::postEvent(state->receiver, new QEvent(state->wakeUpType));
    });
}

bool WorkerThread::isFinished() const {
    std::lock_guard lock(_state->mutex);
    return _state->finished;
}

bool WorkerThread::waitFinished(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(_state->mutex);
    return _state->finishedChanged.wait_for(lock, timeout, [this] { return _state->finished; });
}

void WorkerThread::join() {
    if (_thread.joinable())
        _thread.join();
}

void WorkerThread::detachReceiver() {
    std::lock_guard lock(_state->mutex);
    _state->receiver = nullptr;
}
