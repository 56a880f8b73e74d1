#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

#include "services/chd_operation.h"
#include "services/files/hash_report_writer.h"
#include "services/files/report_folder.h"

// What the engine is told for every input of a job. Each field starts at the value the engine reads as "its
// own choice" or the usual default, so a field the job's operation does not use, or that the settings leave
// out, keeps it.
struct JobOptions {
    QStringList algorithms{QStringLiteral("sha1")}; // hash
    QString outputDir;                              // extract; empty: the CHD's folder
    QString outputPath;                             // compress; empty: beside the input
    QString codec;                                  // compress; empty: the engine chooses
    bool splitBin = true;                           // extract, compress
    int32_t cueStyle = 0;                           // extract, compress: 0 chdman, 1 redump, 2 redump with catalog
    int32_t hunkSize = 0;                           // compress; 0: the engine chooses
    int32_t unitSize = 0;                           // compress; 0: the engine chooses
    int32_t threads = 0;                            // compress; 0: the engine chooses
    QString datPath;                                // hash; empty: no disc database
    HashReportWriter::Kinds reports;                // hash; the reports saved per CHD
    QString reportFolder;                           // hash; the folder setting of the reports
    QString logLevel = QStringLiteral("info");      // the lowest engine log level shown
    bool saveLog = false;                           // save the whole output log when the job ends
    QString logFolder;                              // its folder setting
    ReportFolder::Places places;                    // what the folder settings resolve against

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
