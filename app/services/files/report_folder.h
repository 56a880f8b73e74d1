#pragma once

#include <QString>

// Where reports and job logs are saved, by the folder setting ("output.hash_output_dir", "output.log_output_dir"):
// "desktop" is the user's desktop folder, "logs" a logs folder beside the settings file, an absolute path that
// folder, "~/..." a folder under the home folder, empty the input's own folder, and any other relative path a
// folder under the input's folder. Pure: nothing is created here.
class ReportFolder {
public:
    // What the rules depend on besides the setting, taken on the UI thread when a job starts.
    struct Places {
        QString settingsFile; // the settings file's path; empty when unknown (then "logs" means the input's folder)
        QString desktop;      // the desktop folder (XDG_DESKTOP_DIR, usually ~/Desktop)
        QString home;
        bool operator==(const Places&) const = default;
    };

    static Places current(const QString& settingsFile);
    static QString resolve(const QString& setting, const QString& inputPath, const Places& places);
};
