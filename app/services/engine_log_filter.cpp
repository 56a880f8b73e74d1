/*
 * Maps the setting's text to the lowest engine level shown, which shows() compares each message
 * with.
 */
#include "services/engine_log_filter.h"

#include "engine/include/tessaly_ffi.h"

#include <climits>

EngineLogFilter::EngineLogFilter(const QString& setting) {
    // Blanks around the name and its case do not matter: " Warning " is read as "warning". Unknown
    // or empty text falls through to info.
    const QString level = setting.trimmed().toLower();
    if (level == u"debug")
        _lowestShown = TESSALY_LOG_DEBUG;
    else if (level == u"warning")
        _lowestShown = TESSALY_LOG_WARNING;
    else if (level == u"error" || level == u"critical")
        _lowestShown = TESSALY_LOG_ERROR;
    else if (level == u"none")
        _lowestShown = INT_MAX;
    else
        _lowestShown = TESSALY_LOG_INFO;
}

bool EngineLogFilter::shows(int level) const {
    return (level > TESSALY_LOG_ERROR ? TESSALY_LOG_ERROR : level) >= _lowestShown;
}
