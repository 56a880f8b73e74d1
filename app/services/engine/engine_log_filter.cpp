/*
 * Turns the log level setting into the lowest engine level shown, once in the constructor, so that
 * shows() is a single comparison.
 */
#include "services/engine/engine_log_filter.h"

#include "engine/include/tessaly_ffi.h"

#include <climits>

EngineLogFilter::EngineLogFilter(LogLevel lowest) : _lowestShown(TESSALY_LOG_DEBUG) {
    switch (lowest) {
    case LogLevel::debug:
        _lowestShown = TESSALY_LOG_DEBUG;
        break;
    case LogLevel::info:
        _lowestShown = TESSALY_LOG_INFO;
        break;
    case LogLevel::warning:
        _lowestShown = TESSALY_LOG_WARNING;
        break;
    case LogLevel::error:
    case LogLevel::critical:
        _lowestShown = TESSALY_LOG_ERROR;
        break;
    case LogLevel::none:
        // shows() caps levels at TESSALY_LOG_ERROR, which is below INT_MAX, so no engine message
        // passes.
        _lowestShown = INT_MAX;
        break;
    }
}

bool EngineLogFilter::shows(int level) const {
    return (level > TESSALY_LOG_ERROR ? TESSALY_LOG_ERROR : level) >= _lowestShown;
}
