#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "services/util/file_publisher.h"

// The whole output log of a job, saved when the job ends if the settings ask for it: "log.read" for read,
// "log.hash" for hash, "log.compress" for create and extract. The file is "tessaly_<operation>_<yyyyMMdd-HHmmss>.log",
// with the operation as the user knows it (compress is "create").
class JobLog {
public:
    // The three settings' values.
    struct Wanted {
        bool read = false;
        bool hash = false;
        bool compress = false;
    };

    // operation: "read", "compress", "extract" or "hash".
    static bool wanted(const QString& operation, Wanted settings);
    static QString fileStem(const QString& operation, const QDateTime& endedAt);
    // Saves the lines (UTF-8, one per line) into the folder, never replacing a file: the file written, or why not.
    // Blocking: call it off the UI thread.
    static FilePublisher::Result save(const QString& folder, const QString& operation, const QDateTime& endedAt,
                                      const QStringList& lines);
};
