#include "services/files/hash_report_writer.h"

#include "services/files/file_publisher.h"
#include "services/files/hash_report.h"
#include "services/files/hash_report_card.h"

#include <QFileInfo>

QStringList HashReportWriter::write(const HashReport& report, Kinds kinds, const QString& folder) {
    const QString stem = QFileInfo(report.chdPath).completeBaseName();
    QStringList warnings;
    const auto save = [&](bool wanted, const char* suffix, auto compose) {
        if (!wanted)
            return;
        const FilePublisher::Result result = FilePublisher().publishNew(folder, stem, QLatin1String(suffix), compose());
        if (!result.ok())
            warnings << result.warning();
    };
    save(kinds.text, ".hashes.txt", [&] { return report.text(); });
    save(kinds.json, ".hashes.json", [&] { return report.json(); });
    save(kinds.svg, ".hashes.svg", [&] { return HashReportCard::svg(report); });
    return warnings;
}
