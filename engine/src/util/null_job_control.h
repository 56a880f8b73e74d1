#pragma once

#include "util/job_control.h"

namespace tessaly {

// Never cancelled, drops progress and log messages.
class NullJobControl : public JobControl {
public:
    bool cancelled() const override { return false; }
    void progress(uint64_t, uint64_t) override {}
    void log(int, std::string_view) override {}
};

} // namespace tessaly
