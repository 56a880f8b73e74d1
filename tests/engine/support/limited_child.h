#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tessaly::fixture {

// What a child process reported: its exit status (or minus the signal that ended it) and the text it returned.
struct ChildResult {
    int status = 0;
    std::string output;
};

// How a child process is starved.
struct Limits {
    size_t headroom = 0;   // bytes its address space may still grow by: allocations beyond fail
    int spareThreads = -1; // >= 0: the process has reached its thread limit with this many threads to spare
};

// Runs `body` in a forked child under `limits`. The child exits 0 after `body` returned; an exception leaves it
// with 3 and its text, a crash or abort with minus the signal. Status 77 means the limits could not be set up
// here (a thread with the system's stack size fits in the headroom): skip.
ChildResult runLimited(const Limits& limits, const std::function<std::string()>& body);

} // namespace tessaly::fixture
