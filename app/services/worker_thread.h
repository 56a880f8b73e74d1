#pragma once

#include <QEvent>

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

class QObject;

// The thread of one job. Its body polls stopToken() between units of work. When the body has returned the
// thread marks itself finished and sends the receiver one event of the wake-up type (unless detached from
// it); the receiver then joins it. The finished state is guarded by a mutex; the event only wakes.
class WorkerThread {
public:
    WorkerThread(QObject* receiver, QEvent::Type wakeUpType);
    // A thread still running here is left to end on its own.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Throws std::system_error when no thread can be started.
    void start(std::function<void()> body);
    std::stop_token stopToken() const { return _stop.get_token(); }
    void stop() { _stop.request_stop(); }

    bool isFinished() const;
    // Waits at most `timeout` for the body to return; true when it has.
    bool waitFinished(std::chrono::milliseconds timeout) const;
    // Joins a finished thread (returns at once but for the thread's own teardown).
    void join();
    // No wake-up event is sent after this returns; call before the receiver goes.
    void detachReceiver();

private:
    struct State;

    std::shared_ptr<State> _state;
    std::stop_source _stop;
    std::thread _thread;
};
