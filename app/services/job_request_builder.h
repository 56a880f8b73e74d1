#pragma once

#include <QString>
#include <QStringList>

#include "services/job_request.h"

class SettingsManager;

// The job a drop starts: its inputs, and the options the settings give its operation at this moment. A read
// takes no options; create and extract read the output folder, split and cue style; create also the codec
// choice and the three sizes; hash the algorithm list. A folder setting of blanks is passed on as it is.
JobRequest buildJobRequest(ChdOperation operation, QStringList inputs, const SettingsManager& settings);

// A number setting as a whole integer in the usual syntax: blanks around it, an optional sign, decimal digits
// or hexadecimal ones after "0x". Anything else, and anything outside the engine's 32-bit range, is 0.
qint64 parseIntegerSetting(const QString& text);
