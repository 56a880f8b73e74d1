#pragma once

#include "services/model/job_choices.h"

// Which of the engine's log messages the output log shows, by the log level setting: debug shows all, info all
// but debug, warning warnings and errors, error and critical errors only (the engine has no level above error),
// none no engine message. The job's own lines are never filtered.
class EngineLogFilter {
public:
    explicit EngineLogFilter(LogLevel lowest);

    // level: the engine's TESSALY_LOG_DEBUG (0) .. TESSALY_LOG_ERROR (3); a level above error counts as error.
    bool shows(int level) const;

private:
    int _lowestShown;
};
