#pragma once

#include <QEvent>

#include <deque>
#include <memory>
#include <mutex>

#include "services/operation_message.h"

class QObject;

// Carries a worker's messages to the thread of a receiving QObject, in the order posted. Any thread may
// post; take and close belong to the receiver's thread. A post into an empty port sends the receiver one
// event of the wake-up type, after which the receiver takes messages until none is left. The queue itself
// is guarded by a mutex: the event only wakes the receiver and carries nothing.
class ReplyPort {
public:
    // receiver may be null: then no wake-up is sent and the owner takes messages when it likes.
    ReplyPort(QObject* receiver, QEvent::Type wakeUpType);
    ReplyPort(const ReplyPort&) = delete;
    ReplyPort& operator=(const ReplyPort&) = delete;

    // Dropped once the port is closed.
    void post(std::unique_ptr<OperationMessage> message);
    // The oldest message, or null when none is waiting or the port is closed.
    std::unique_ptr<OperationMessage> take();
    // Drops what is waiting and everything posted later; no further wake-up is sent.
    void close();
    bool isClosed() const;

private:
    mutable std::mutex _mutex;
    std::deque<std::unique_ptr<OperationMessage>> _messages;
    QObject* _receiver;
    QEvent::Type _wakeUpType;
    bool _wakeUpPending = false;
    bool _closed = false;
};
