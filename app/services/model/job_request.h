#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "services/model/chd_operation.h"
#include "services/model/collected_inputs.h"
#include "services/model/engine_options.h"
#include "services/model/job_choices.h"
#include "services/model/output_place.h"
#include "services/model/report_kinds.h"

// Everything a job's operation is told, as typed values. The job request builder fills them from the settings
// table, which holds every default, and from what a terminal run asks for; a field starts at "nothing chosen" or the
// engine's own choice. Folder settings arrive resolved into places.
struct JobOptions {
    ExtractOptions extract;              // extract; outputFolder is set per input from extractTo
    OutputPlace extractTo;               // extract; where each CHD's image goes
    CreateOptions create;                // create; outputFolder is set per input from createTo
    OutputPlace createTo;                // create; where each new CHD goes
    bool trashSources = false;           // create; a verified disc's source files go to the trash
    QStringList parentFolders;           // every operation; where the parents of child CHDs are looked for
    QList<HashAlgorithm> algorithms;     // hash; empty: SHA-1
    QString datPath;                     // hash; empty: no disc database
    ReportKinds reports;                 // hash; the reports saved per CHD
    OutputPlace reportsTo;               // hash; where the reports go
    bool renameToDat = false;            // hash; a verified CHD takes its database entry's name
    QString verifiedFilesPath;           // hash; the database of digests already taken; empty: none
    bool rehash = false;                 // hash; every CHD read anew instead of taken from the database
    int rereadDays = 0;                  // hash; read again CHDs last read more than this many days ago; 0: never
    bool dryRun = false;                 // create, hash: say what would be created, skipped, renamed, trashed
    LogLevel logLevel = LogLevel::debug; // the lowest engine log level shown; debug shows every message
    bool saveLog = false;                // save the whole output log when the job ends
    OutputPlace logTo;                   // where it goes

    bool operator==(const JobOptions&) const = default;
};

// One job: an operation over input paths in processing order, with its options. A value: the worker gets
// its own copy.
struct JobRequest {
    ChdOperation operation = ChdOperation::read;
    QStringList inputs;
    JobOptions options;
    QList<ListingProblem> listingProblems{}; // what the listing of the drop could not take (see CollectedInputs)
    qint64 listingMs = 0;                    // the time the listing took

    bool operator==(const JobRequest&) const = default;
};
