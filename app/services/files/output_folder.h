#pragma once

#include <QString>

#include "services/model/output_place.h"

// The words of a folder setting, one rule for every output kind (extracted and created discs, reports, job logs):
// "desktop" is the user's desktop folder, "logs" a logs folder beside the settings file, an absolute path that
// folder, "~/..." a folder under the home folder, blanks alone the input's own folder, and any other relative path
// a folder under the input's folder. Blanks around a setting never count. Pure: nothing is created here.
class OutputFolder {
public:
    // What the rules depend on besides the setting, taken on the UI thread when a job starts.
    struct Places {
        QString settingsFile; // the settings file's path; empty when unknown (then "logs" means the input's folder)
        QString desktop;      // the desktop folder (XDG_DESKTOP_DIR, usually ~/Desktop)
        QString home;
        bool operator==(const Places&) const = default;
    };

    static Places current(const QString& settingsFile);
    static OutputPlace place(const QString& setting, const Places& places);
};
