#pragma once

#include <QString>
#include <QStringList>

#include "services/model/job_overrides.h"
#include "services/model/job_request.h"

class SettingsStore;

// The job a drop starts: its inputs, and the options the settings give its operation at this moment. Every
// operation reads the log level and the job log settings; extract reads its output folder, split and cue style;
// create its output folder, the codec choice and the three sizes; hash the algorithm list, the disc database and
// the reports. What `overrides` holds wins over the settings.
JobRequest buildJobRequest(ChdOperation operation, QStringList inputs, const SettingsStore& settings,
                           const JobOverrides& overrides = {});

// A number setting as a whole integer in the usual syntax: blanks around it, an optional sign, decimal digits
// or hexadecimal ones after "0x". Anything else, and anything outside the engine's 32-bit range, is 0.
qint64 parseIntegerSetting(const QString& text);
