#pragma once

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "services/jobs/operation_message.h"

// What one job's worker hands to the UI thread: its messages, in the order sent, and the news that it has ended.
// Any thread may send; the receiver takes on its own thread.
//
// The messages cross under the channel's own lock, and the receiver is only woken, when the channel turns from
// empty to waiting, by a queued signal that carries nothing, connected on the receiver's thread. So whatever
// crosses threads is plain to a thread checker, which cannot see into Qt's own locking (a queued functor made on
// the sending thread would be), and a flood of messages costs one wake-up per batch.
class JobChannel : public QObject {
    Q_OBJECT

public:
    struct Batch {
        std::deque<OperationMessage> messages;
        bool ended = false; // the worker has ended: no message follows these
    };

    // receiver: lives on the UI thread; `take` is called there, queued, whenever messages wait.
    template <typename Receiver> JobChannel(Receiver* receiver, void (Receiver::*take)()) {
        _wakeUp = connect(this, &JobChannel::waiting, receiver, take, Qt::QueuedConnection);
    }

    // Any thread; dropped once the channel discards, but for a StopReport.
    void send(const OperationMessage& message);
    // The worker's last act.
    void markEnded();

    // The receiver's thread: everything waiting, and whether the worker has ended.
    Batch take();
    // Drops what is waiting and every message sent later but a StopReport; the end still wakes the receiver.
    void discard();
    // No further wake-up; call before the receiver goes.
    void detach();
    // Waits at most `timeout` for the worker's end; true when it has ended.
    bool waitEnded(std::chrono::milliseconds timeout);

signals:
    void waiting();

private:
    void _wake();

    std::mutex _mutex;
    std::condition_variable _endedChanged;
    std::deque<OperationMessage> _messages;
    QMetaObject::Connection _wakeUp;
    bool _wakePending = false;
    bool _discarding = false;
    bool _ended = false;
};
