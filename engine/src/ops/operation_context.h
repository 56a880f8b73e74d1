#pragma once

#include "util/job_control.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace tessaly {

// The JobControl of one operation call: cancelled once tessaly_cancel runs after the call started; progress
// goes to the progress callback only from the calling thread, with the first total kept for the whole call and
// `done` never decreasing; log messages go to the log callback prefixed with the input's file name.
class OperationContext : public JobControl {
public:
    explicit OperationContext(std::string fileName);

    bool cancelled() const override;
    void progress(uint64_t done, uint64_t total) override;
    void log(int level, std::string_view message) override;

    // Fixes the total before any report (otherwise the first report fixes it).
    void setTotal(uint64_t total);
    // The final report, done == total, unless it was already sent.
    void complete();
    // Throws Error(Cancelled) when cancelled.
    void checkCancelled() const;
    const std::string& fileName() const { return _fileName; }

private:
    void _send(uint64_t done);

    std::string _fileName;
    uint64_t _generation;
    std::thread::id _thread;
    uint64_t _total = 0;
    bool _totalFixed = false;
    uint64_t _done = 0;
    uint64_t _sent = UINT64_MAX;
};

// Forwards to another JobControl but drops progress, for a task whose progress another task reports.
class QuietJobControl : public JobControl {
public:
    explicit QuietJobControl(JobControl& inner) : _inner(inner) {}
    bool cancelled() const override { return _inner.cancelled(); }
    void progress(uint64_t, uint64_t) override {}
    void log(int level, std::string_view message) override { _inner.log(level, message); }

private:
    JobControl& _inner;
};

} // namespace tessaly
