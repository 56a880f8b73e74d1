#include "ops/callback_slots.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace tessaly {

namespace {

// Callers hold the shared lock for the duration of a call; a setter takes it exclusively, which waits for every
// running call to return.
std::shared_mutex progressLock;
tessaly_progress_callback progressCallback = nullptr;
std::shared_mutex logLock;
tessaly_log_callback logCallback = nullptr;
std::atomic<uint64_t> cancelGeneration{0};

} // namespace

void CallbackSlots::setProgress(tessaly_progress_callback callback) {
    std::unique_lock lock(progressLock);
    progressCallback = callback;
}

void CallbackSlots::setLog(tessaly_log_callback callback) {
    std::unique_lock lock(logLock);
    logCallback = callback;
}

void CallbackSlots::progress(uint64_t done, uint64_t total) noexcept {
    std::shared_lock lock(progressLock);
    if (progressCallback)
        progressCallback(done, total);
}

void CallbackSlots::log(int level, std::string_view message) noexcept {
    try {
        const std::string text(message);
        std::shared_lock lock(logLock);
        if (logCallback)
            logCallback(level, text.c_str());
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
