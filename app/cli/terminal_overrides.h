#pragma once

#include <QString>

#include "cli/command_line.h"
#include "services/model/job_overrides.h"

// Where a terminal run stands: what decides where the files it writes besides its outputs go.
struct RunPlaces {
    bool settingsFileRead = true; // a settings file was read: its values apply as in the window
    QString workingFolder;        // the current folder
    QString usualSettingsFile;    // the settings file the program reads when none is named
};

// What a terminal command asks for in place of the settings, its folders and files made absolute against the working
// folder. With a settings file, what the command leaves out keeps the file's value, as in the window. Without one, a
// run writes no job log unless --log asks, and then into the working folder; a hash job's reports and audit go to
// --output-dir, else into the working folder: nothing goes to the desktop. The verified-files database and a "logs"
// folder are beside the usual settings file, never beside a --settings FILE. --verbose shows the engine's debug lines.
JobOverrides terminalOverrides(const TerminalCommand& command, const RunPlaces& places);
