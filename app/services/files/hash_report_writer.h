#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "services/model/report_kinds.h"

struct HashReport;

// Saves the reports of one hashed CHD that the settings ask for ("hash.log_log", "hash.log_json",
// "hash.log_svg") into a folder, named after the CHD, never replacing a file. Blocking: call it from the worker.
class HashReportWriter {
public:
    // What a publication wrote: the files, and a warning line per file that could not be written.
    struct Published {
        QStringList files;
        QStringList warnings;
        void add(const Published& other) {
            files << other.files;
            warnings << other.warnings;
        }
    };

    static Published write(const HashReport& report, ReportKinds kinds, const QString& folder);

    // One file of a report set: "<stem><suffix>", its bytes made only when it is wanted.
    struct Part {
        bool wanted = false;
        const char* suffix = "";
        std::function<QByteArray()> bytes;
    };
    // Publishes the wanted parts as new files in `folder`.
    static Published publish(const QString& folder, const QString& stem, const QList<Part>& parts);
};
