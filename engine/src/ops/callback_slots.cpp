#include "ops/callback_slots.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

namespace tessaly {

namespace {

// How many callback calls the current thread is inside, of either slot.
thread_local int callbackDepth = 0;

// One slot. Each call counts itself in the epoch it started in; a setter opens a new epoch and waits until the
// calls of the older epochs have returned. Counting epochs rather than all calls keeps a setter from waiting on
// calls of the new callback that start while it waits.
template <typename Callback> class Slot {
public:
    void set(Callback callback) {
        std::unique_lock lock(_mutex);
        _callback = callback;
        _older += _current;
        _current = 0;
        ++_epoch;
        if (callbackDepth > 0)
            return;
        _drained.wait(lock, [this] { return _older == 0; });
    }

    template <typename... Args> void call(Args... args) {
        Callback callback;
        uint64_t epoch;
        {
            std::lock_guard lock(_mutex);
            callback = _callback;
            if (!callback)
                return;
            epoch = _epoch;
            ++_current;
        }
        ++callbackDepth;
        callback(args...);
        --callbackDepth;
        std::lock_guard lock(_mutex);
        if (epoch == _epoch)
            --_current;
        else if (--_older == 0)
            _drained.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _drained;
    Callback _callback = nullptr;
    uint64_t _epoch = 0;
    uint64_t _current = 0; // calls running that started in the current epoch
    uint64_t _older = 0;   // calls running that started in an earlier one
};

Slot<tessaly_progress_callback> progressSlot;
Slot<tessaly_log_callback> logSlot;
std::atomic<uint64_t> cancelGeneration{0};

} // namespace

void CallbackSlots::setProgress(tessaly_progress_callback callback) {
    progressSlot.set(callback);
}

void CallbackSlots::setLog(tessaly_log_callback callback) {
    logSlot.set(callback);
}

void CallbackSlots::progress(uint64_t done, uint64_t total) noexcept {
    progressSlot.call(done, total);
}

void CallbackSlots::log(int level, std::string_view message) noexcept {
    try {
        const std::string text(message);
        logSlot.call(static_cast<int32_t>(level), text.c_str());
    } catch (...) {
        // A message that cannot be built is dropped; logging never fails an operation.
    }
}

uint64_t CallbackSlots::generation() {
    return cancelGeneration.load(std::memory_order_acquire);
}

void CallbackSlots::cancelAll() {
    cancelGeneration.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace tessaly
