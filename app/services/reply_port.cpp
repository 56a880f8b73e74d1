/*
 * Passes messages between threads through a locked queue with at most one wake-up outstanding.
 * post() sends an event only when none is pending, and take() clears that mark only when it
 * returns null, so the receiver has to keep taking until then or later posts will not wake it.
 */
#include "services/reply_port.h"

#include <QCoreApplication>

ReplyPort::ReplyPort(QObject* receiver, QEvent::Type wakeUpType) : _receiver(receiver), _wakeUpType(wakeUpType) {}

void ReplyPort::post(std::unique_ptr<OperationMessage> message) {
    std::lock_guard lock(_mutex);
    if (_closed)
        return;
    _messages.push_back(std::move(message));
    if (_receiver && !_wakeUpPending) {
        _wakeUpPending = true;
        // Under the lock, so that close() on the receiver's thread cannot pass while the event is being posted.
        QCoreApplication::postEvent(_receiver, new QEvent(_wakeUpType));
    }
}

std::unique_ptr<OperationMessage> ReplyPort::take() {
    std::lock_guard lock(_mutex);
    if (_closed || _messages.empty()) {
        _wakeUpPending = false;
        return nullptr;
    }
    std::unique_ptr<OperationMessage> message = std::move(_messages.front());
    _messages.pop_front();
    return message;
}

void ReplyPort::close() {
    // Declared before the lock, so it is destroyed after the unlock and the dropped messages are
    // freed outside the mutex.
    std::deque<std::unique_ptr<OperationMessage>> dropped;
    std::lock_guard lock(_mutex);
    _closed = true;
    _receiver = nullptr;
    dropped.swap(_messages);
}

bool ReplyPort::isClosed() const {
    std::lock_guard lock(_mutex);
    return _closed;
}
