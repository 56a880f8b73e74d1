#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#include "services/model/job_choices.h"

// What a run from the terminal asks for in place of the settings, for that run only; a field left empty keeps the
// setting. Paths are absolute.
struct JobOverrides {
    std::optional<QString> outputFolder; // the operation's output folder (created CHDs, extracted images, reports)
    std::optional<bool> saveLog;         // save the job's log
    std::optional<QString> logFolder;    // where it goes
    // The settings file the program uses when none is named: the verified-files database and a "logs" folder are
    // beside it even when the settings were read from another file.
    std::optional<QString> usualSettingsFile;
    std::optional<LogLevel> logLevel;
    std::optional<bool> trashSources;
    std::optional<bool> renameToDat;
    std::optional<bool> rehash;
    bool dryRun = false;
    std::optional<CompressTarget> target;
    std::optional<CodecMode> codecMode; // best, chdman, automatic, or custom with codecList
    QString codecList;
    std::optional<bool> verify;
    std::optional<int32_t> unitSize; // create: a hard disk's sector size, the unit of a raw CHD
    std::optional<QString> datPath;
    std::optional<QList<HashAlgorithm>> algorithms;
    std::optional<QStringList> parentFolders; // --parent-dir, in the order given; searched before the setting's
    std::optional<QString> parent;            // create --parent

    bool operator==(const JobOverrides&) const = default;
};
