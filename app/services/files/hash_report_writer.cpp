/*
 * Saves a set of reports under one stem, each as a new file. write() only describes the three
 * reports of a CHD as parts; publish() makes and stores the wanted ones, and a failure becomes a
 * warning while the rest go on.
 */
#include "services/files/hash_report_writer.h"

#include "services/files/hash_report.h"
#include "services/files/hash_report_card.h"
#include "services/util/file_publisher.h"

#include <QFileInfo>

HashReportWriter::Published HashReportWriter::write(const HashReport& report, ReportKinds kinds,
                                                    const QString& folder) {
    // completeBaseName() drops only the last suffix: "Game v1.2.chd" gives "Game v1.2". The
    // lambdas hold the report by reference, which is enough because publish() runs them before it
    // returns.
    return publish(folder, QFileInfo(report.chdPath).completeBaseName(),
                   {{kinds.text, ".hashes.txt",
                     [&] {
                         return report.text();
                     }},
                    {kinds.json, ".hashes.json",
                     [&] {
                         return report.json();
                     }},
                    {kinds.svg, ".hashes.svg", [&] {
                         return HashReportCard::svg(report);
                     }}});
}

HashReportWriter::Published HashReportWriter::publish(const QString& folder, const QString& stem,
                                                      const QList<Part>& parts) {
    Published published;
    for (const Part& part : parts) {
        if (!part.wanted)
            continue;
        // If "Game.hashes.txt" is taken, the file becomes "Game (2).hashes.txt", so result.path is
        // the name to report. Each part is numbered on its own.
        const FilePublisher::Result result =
            FilePublisher().publishNew(folder, stem, QLatin1String(part.suffix), part.bytes());
        if (result.ok())
            published.files << result.path;
        else
            published.warnings << result.warning();
    }
    return published;
}
