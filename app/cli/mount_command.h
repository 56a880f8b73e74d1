#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "services/model/job_choices.h"
#include "services/settings/settings_store.h"

// `tessaly mount [OPTION]... PATH... MOUNTPOINT` as typed: the CHDs and folders to show, where, and what it asks
// for in place of the settings (the extract settings' sheet style and BIN split, the mount's cache size).
struct MountCommand {
    QStringList paths;
    QString mountpoint;
    std::optional<QString> settingsFile;
    std::optional<CueStyle> cueStyle;
    std::optional<bool> splitBin;
    std::optional<int> cacheMb;
    bool background = false;
    bool help = false;

    bool operator==(const MountCommand&) const = default;

    // Fills `command` from the arguments other than the word "mount" itself; returns the error naming the option
    // or value at fault, or nothing.
    static QString parse(const QStringList& arguments, MountCommand& command);
    static QString usage();

    // The arguments tessaly-mount is run with for these CHDs (found under `paths`): the choices from the
    // command, else from `settings`; a folder per CHD when several paths or a folder were given.
    QStringList mountArguments(const QStringList& chds, bool folderGiven, const SettingsStore& settings) const;
};
