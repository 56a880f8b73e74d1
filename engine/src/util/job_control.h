#pragma once

#include <cstdint>
#include <string_view>

namespace tessaly {

// What a long task (ordered read, write) needs from whoever runs it. The ops layer implements it on top of the
// C callbacks; tests use NullJobControl.
class JobControl {
public:
    virtual ~JobControl() = default;
    // Any thread; cheap. Tasks poll it between units of work and end with ErrorCode::Cancelled.
    virtual bool cancelled() const = 0;
    // Only from the thread that called the task.
    virtual void progress(uint64_t done, uint64_t total) = 0;
    // Any thread. Levels are tessaly_ffi.h's TESSALY_LOG_*.
    virtual void log(int level, std::string_view message) = 0;
};

} // namespace tessaly
