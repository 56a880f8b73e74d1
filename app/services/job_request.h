#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "services/chd_operation.h"
#include "services/engine_options.h"
#include "services/files/hash_report_writer.h"
#include "services/files/output_folder.h"
#include "services/job_choices.h"

// Everything a job's operation is told, as typed values. The job request builder fills them from the settings
// table, which holds every default; a field starts at "nothing chosen" or the engine's own choice.
struct JobOptions {
    ExtractOptions extract;              // extract; outputFolder holds the folder setting, resolved per input
    CreateOptions create;                // create; likewise
    bool trashSources = false;           // create; a verified disc's source files go to the trash
    QList<HashAlgorithm> algorithms;     // hash; empty: SHA-1
    QString datPath;                     // hash; empty: no disc database
    HashReportWriter::Kinds reports;     // hash; the reports saved per CHD
    QString reportFolder;                // hash; the folder setting of the reports
    bool renameToDat = false;            // hash; a verified CHD takes its database entry's name
    QString verifiedFilesPath;           // hash; the database of digests already taken; empty: none
    LogLevel logLevel = LogLevel::debug; // the lowest engine log level shown; debug shows every message
    bool saveLog = false;                // save the whole output log when the job ends
    QString logFolder;                   // its folder setting
    OutputFolder::Places places;         // what the folder settings resolve against

    bool operator==(const JobOptions&) const = default;
};

// One job: an operation over input paths in processing order, with its options. A value: the worker gets
// its own copy.
struct JobRequest {
    ChdOperation operation = ChdOperation::read;
    QStringList inputs;
    JobOptions options;

    bool operator==(const JobRequest&) const = default;
};
