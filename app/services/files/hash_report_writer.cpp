#include "services/files/hash_report_writer.h"

#include "services/files/hash_report.h"
#include "services/files/hash_report_card.h"
#include "services/util/file_publisher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kMaxNumber = 9999;

bool taken(const QString& path) {
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

} // namespace

HashReportWriter::Published HashReportWriter::write(const HashReport& report, ReportKinds kinds,
                                                    const QString& folder) {
    const QString stem = QFileInfo(report.chdPath).completeBaseName();
    return publish(folder, {{kinds.text, stem, ".hashes.txt",
                             [&] {
                                 return report.text();
                             }},
                            {kinds.json, stem, ".hashes.json",
                             [&] {
                                 return report.json();
                             }},
                            {kinds.svg, stem, ".hashes.svg", [&] {
                                 return HashReportCard::svg(report);
                             }}});
}

HashReportWriter::Published HashReportWriter::publish(const QString& folder, const QList<Part>& parts) {
    QList<const Part*> wanted;
    for (const Part& part : parts)
        if (part.wanted)
            wanted << &part;
    Published out;
    if (wanted.isEmpty())
        return out;
    const QDir dir(folder);
    QList<QByteArray> bytes;
    for (const Part* part : std::as_const(wanted))
        bytes << part->bytes();
    for (int n = 1; n <= kMaxNumber; ++n) {
        QStringList paths;
        for (const Part* part : std::as_const(wanted))
            paths << dir.filePath(part->stem + (n == 1 ? QString() : QStringLiteral(" (%1)").arg(n)) +
                                  QLatin1String(part->suffix));
        if (std::any_of(paths.cbegin(), paths.cend(), taken))
            continue;
        out = {};
        bool clash = false;
        for (qsizetype i = 0; i < paths.size() && !clash; ++i) {
            const FilePublisher::Result result = FilePublisher().publishExact(paths[i], bytes[i]);
            if (result.ok())
                out.files << paths[i];
            else if (taken(paths[i]))
                clash = true; // another job took the name meanwhile
            else
                out.warnings << result.warning();
        }
        if (!clash)
            return out;
        // The set moves on to the next number whole: what it wrote under this one goes.
        for (const QString& file : std::as_const(out.files))
            QFile::remove(file);
    }
    out = {};
    for (const Part* part : std::as_const(wanted))
        out.warnings << QStringLiteral("Warning: could not write ") +
                            dir.filePath(part->stem + QLatin1String(part->suffix)) +
                            QStringLiteral(": every name up to (%1) is taken").arg(kMaxNumber);
    return out;
}
