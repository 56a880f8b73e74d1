/*
 * Completes a command's overrides from the places of the run.
 */
#include "cli/terminal_overrides.h"

#include <QDir>

JobOverrides terminalOverrides(const TerminalCommand& command, const RunPlaces& places) {
    JobOverrides overrides = command.overrides;
    const QDir working(places.workingFolder);
    // With /home/u as working folder, "out" becomes "/home/u/out"; an absolute path keeps its
    // place.
    for (std::optional<QString>* path : {&overrides.outputFolder, &overrides.datPath, &overrides.parent})
        if (*path)
            **path = working.absoluteFilePath(**path);
    if (overrides.parentFolders)
        for (QString& folder : *overrides.parentFolders)
            folder = working.absoluteFilePath(folder);
    overrides.usualSettingsFile = places.usualSettingsFile;
    if (command.verbosity == TerminalCommand::Verbosity::verbose)
        overrides.logLevel = LogLevel::debug;
    if (!places.settingsFileRead) {
        // An explicit choice about the log stands; only an unset one becomes false.
        overrides.saveLog = overrides.saveLog.value_or(false);
        overrides.logFolder = places.workingFolder;
        // Other operations, and a hash with its own output folder, keep what they have.
        if (command.operation == ChdOperation::hash && !overrides.outputFolder)
            overrides.outputFolder = places.workingFolder;
    }
    return overrides;
}
