#pragma once

#include <QString>
#include <QStringList>

struct HashReport;

// Saves the reports of one hashed CHD that the settings ask for ("hash.log_log", "hash.log_json",
// "hash.log_svg") into a folder, named after the CHD, never replacing a file. Blocking: call it from the worker.
class HashReportWriter {
public:
    struct Kinds {
        bool text = false;
        bool json = false;
        bool svg = false;
        bool operator==(const Kinds&) const = default;
    };

    // The warning lines of the reports that could not be written; empty when all were.
    static QStringList write(const HashReport& report, Kinds kinds, const QString& folder);
};
