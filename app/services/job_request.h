#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

#include "services/chd_operation.h"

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
