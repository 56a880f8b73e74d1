#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "services/lines/progress_message.h"

// Wall-clock milliseconds since the epoch.
using MillisecondClock = std::function<qint64()>;

// Thins one job's engine progress reports, which may come very often: the first passes, then at most one per
// 300 ms, plus every report that reaches its total, so the closing report of each input always arrives.
// Reports without a total are dropped. The interval carries over from one input to the next.
class ProgressThrottle {
public:
    // An empty clock reads the system clock.
    explicit ProgressThrottle(MillisecondClock clock = {});

    // The message for a report of `done` out of `total` on input `fileIndex` (from 1) of `fileCount`, or none
    // when the report is held back.
    std::optional<ProgressMessage> pass(qint64 done, qint64 total, int fileIndex, int fileCount);
    // The clock's reading: the job's elapsed time is measured on it too.
    qint64 now() const { return _clock(); }

private:
    MillisecondClock _clock;
    qint64 _lastEmitMs = 0;
};
