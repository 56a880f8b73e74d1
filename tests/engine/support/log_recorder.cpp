/*
 * Routes the engine's log callback into one process-wide list behind a mutex, which LogRecorder
 * clears and searches. As list and callback are shared, recorders must not overlap: the first one
 * destroyed stops the recording for the other.
 */
#include "log_recorder.h"

#include "ops/callback_slots.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace tessaly::fixture {

namespace {

// The C callback carries no context, so what it collects lives here.
std::mutex lock;
std::vector<std::string> messages;

void record(int32_t, const char* message) {
    std::lock_guard guard(lock);
    messages.emplace_back(message ? message : "");
}

} // namespace

LogRecorder::LogRecorder() {
    // Emptied before the callback is installed, so messages left by an earlier recorder do not
    // count.
    clear();
    CallbackSlots::setLog(record);
}

LogRecorder::~LogRecorder() {
    CallbackSlots::setLog(nullptr);
}

bool LogRecorder::contains(const std::string& text) const {
    std::lock_guard guard(lock);
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& message) { return message.find(text) != std::string::npos; });
}

void LogRecorder::clear() {
    std::lock_guard guard(lock);
    messages.clear();
}

} // namespace tessaly::fixture
