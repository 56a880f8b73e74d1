#pragma once

#include "tessaly_ffi.h"

#include <cstdint>
#include <string_view>

namespace tessaly {

// The engine's two process-wide callback slots and its cancel generation.
//
// Setting a slot waits until no call of the previous callback is still running, so the caller may release what
// that callback used once the setter returns. The one exception: a setter called from inside a callback (of
// either slot, on the thread running it) replaces the callback and returns at once, because it would otherwise
// wait for its own call, or for another thread that waits for it. Calls of the old callback may then still be
// running when it returns, the caller's own included.
class CallbackSlots {
public:
    static void setProgress(tessaly_progress_callback callback);
    static void setLog(tessaly_log_callback callback);

    // Calls the current callback, if any. Progress must come only from an operation's calling thread.
    static void progress(uint64_t done, uint64_t total) noexcept;
    static void log(int level, std::string_view message) noexcept;

    // Every operation remembers the generation it started in; cancelAll() moves to the next one, so exactly
    // the operations running at that moment see themselves cancelled.
    static uint64_t generation();
    static void cancelAll();
};

} // namespace tessaly
