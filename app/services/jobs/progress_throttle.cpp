/*
 * Decides by time and completeness whether a progress report passes, and turns one that does into
 * the input's share and the job's share.
 */
#include "services/jobs/progress_throttle.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr qint64 kIntervalMs = 300;

qint64 systemClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

ProgressThrottle::ProgressThrottle(MillisecondClock clock)
    : _clock(clock ? std::move(clock) : MillisecondClock(systemClockMs)) {}

std::optional<ProgressMessage> ProgressThrottle::pass(qint64 done, qint64 total, int fileIndex, int fileCount) {
    if (total <= 0)
        return std::nullopt;
    const qint64 now = _clock();
    // A held-back report leaves _lastEmitMs alone, so a steady stream of reports cannot keep
    // pushing the next message away.
    if (now - _lastEmitMs < kIntervalMs && done < total)
        return std::nullopt;
    _lastEmitMs = now;
    const double fraction = std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
    // Inputs weigh equally: half of input 2 of 4 gives (2 - 1 + 0.5) / 4 = 0.375.
    const double progress = std::clamp((fileIndex - 1 + fraction) / fileCount, 0.0, 1.0);
    return ProgressMessage{progress, fileIndex, fileCount, fraction};
}
