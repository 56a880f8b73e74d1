#pragma once

#include <QString>

// Where the files of a job go, by a folder setting: one rule for every output kind (extracted and created discs,
// reports, job logs). "desktop" is the user's desktop folder, "logs" a logs folder beside the settings file, an
// absolute path that folder, "~/..." a folder under the home folder, blanks alone the input's own folder, and any
// other relative path a folder under the input's folder. Blanks around a setting never count. Pure: nothing is
// created here.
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
    static QString resolve(const QString& setting, const QString& inputPath, const Places& places);
    // The folder the engine is given: empty for a blank setting (the engine's own place beside the input, which
    // knows inputs inside archives), else as resolve().
    static QString forEngine(const QString& setting, const QString& inputPath, const Places& places);
};
