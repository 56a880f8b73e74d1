#pragma once

#include "util/job_control.h"

#include <algorithm>

namespace tessaly {

// Forwards to another JobControl whose total is `total`, mapping a task's own progress into [from, to) of it:
// one step of an operation made of several.
class ProgressSlice : public JobControl {
public:
    ProgressSlice(JobControl& inner, uint64_t total, uint64_t from, uint64_t to)
        : _inner(inner), _total(total), _from(from), _span(to - from) {}
    bool cancelled() const override { return _inner.cancelled(); }
    void progress(uint64_t done, uint64_t total) override {
        const double part = total ? double(std::min(done, total)) / double(total) : 0.0;
        _inner.progress(_from + static_cast<uint64_t>(part * double(_span)), _total);
    }
    void log(int level, std::string_view message) override { _inner.log(level, message); }

private:
    JobControl& _inner;
    uint64_t _total;
    uint64_t _from;
    uint64_t _span;
};

} // namespace tessaly
