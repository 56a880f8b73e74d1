#pragma once

#include <string>

namespace tessaly::fixture {

// Collects the engine's log messages while it lives (it installs the log callback, and removes it at the end).
class LogRecorder {
public:
    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    // True when a message logged since the last clear() holds `text`.
    bool contains(const std::string& text) const;
    void clear();
};

} // namespace tessaly::fixture
