#pragma once

#include "util/job_control.h"

#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace tessaly {

// Where a mount's messages go (the terminal while it runs in the foreground, the system log once it is a daemon),
// as a JobControl for the engine's code that logs; never cancelled. Safe to use from any thread.
class MountLog : public JobControl {
public:
    // Receives a level (TESSALY_LOG_*) and a line.
    using Sink = std::function<void(int level, const std::string& line)>;

    explicit MountLog(Sink sink) : _sink(std::move(sink)) {}

    bool cancelled() const override { return false; }
    void progress(uint64_t, uint64_t) override {}
    void log(int level, std::string_view message) override;
    // Logs the line unless it was logged before: for what every reader of a range meets again.
    void once(int level, const std::string& line);
    // Only while no other thread logs (before the mount serves requests).
    void setSink(Sink sink) { _sink = std::move(sink); }

private:
    Sink _sink;
    std::mutex _mutex;
    std::set<std::string> _logged;
};

} // namespace tessaly
