#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stop_token>

#include "services/job_options.h"
#include "services/reply_port.h"

// Wall-clock milliseconds since the epoch; called on the worker's thread.
using MillisecondClock = std::function<qint64()>;

// Everything a job's worker gets from the UI side: its own copy, moved into the worker's thread.
struct IsolateRequest {
    QString operation; // "read", "compress", "extract" or "hash"
    QStringList inputs;
    JobOptions options;
    std::shared_ptr<ReplyPort> replyPort; // the worker only posts to it
    QString libraryPath;                  // for the worker's binding; empty searches the usual places
    MillisecondClock clock;               // drives the progress throttle
    std::stop_token stopToken;            // once stopped the worker starts no further engine call
};
