/*
 * Queues a worker's messages under one mutex and posts a single wake-up per batch, which take()
 * answers by emptying the queue.
 */
#include "services/jobs/job_channel.h"

void JobChannel::send(const OperationMessage& message) {
    std::lock_guard lock(_mutex);
    if (_discarding && !std::holds_alternative<StopReport>(message))
        return;
    _messages.push_back(message);
    _wake();
}

void JobChannel::markEnded() {
    std::lock_guard lock(_mutex);
    _ended = true;
    _endedChanged.notify_all();
    _wake();
}

JobChannel::Batch JobChannel::take() {
    std::lock_guard lock(_mutex);
    // Reset under the lock that empties the queue, so the next send posts a new wake-up.
    _wakePending = false;
    Batch batch{std::move(_messages), _ended};
    _messages.clear();
    return batch;
}

void JobChannel::discard() {
    // Declared before the lock, so the dropped messages are destroyed after the mutex is released.
    std::deque<OperationMessage> dropped;
    std::lock_guard lock(_mutex);
    _discarding = true;
    dropped.swap(_messages);
}

void JobChannel::detach() {
    std::lock_guard lock(_mutex);
    disconnect(_wakeUp);
}

bool JobChannel::waitEnded(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_mutex);
    return _endedChanged.wait_for(lock, timeout, [this] { return _ended; });
}

void JobChannel::_wake() {
    // Under the lock, so that detach() on the receiver's thread cannot pass while the call is being posted.
    if (!_wakeUp || _wakePending)
        return;
    _wakePending = true;
    emit waiting();
}
