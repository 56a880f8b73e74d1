#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "services/dat/dat_matcher.h"
#include "services/dat/dat_verdict.h"
#include "services/engine/engine_records.h"
#include "services/files/hash_report_writer.h"
#include "services/model/job_request.h"

class DatIndex;
struct HashReport;

// What a hash job adds to each hashed CHD: the check against the disc databases, when a database is set, and
// the reports the settings ask for. Blocking: runs on the job's thread.
class HashCheck {
public:
    // index: the databases read for the job, or none.
    HashCheck(const JobOptions& options, std::shared_ptr<const DatIndex> index);

    // The algorithms the engine computes: SHA-1 and CRC32 as well as the selected ones when verifying.
    QList<HashAlgorithm> algorithms() const;
    // The verdict of a successful result, when a database is set; either way the result keeps only the digests the
    // user selected.
    std::optional<DatVerdict> check(const QString& chdPath, HashResult& result) const;
    // Saves the wanted reports of one CHD.
    HashReportWriter::Published saveReports(const QString& chdPath, const HashRecord& record,
                                            const std::optional<DatVerdict>& verdict, const QStringList& lines) const;
    // One CHD as its reports show it, hashed now: for saveReports and for the one report of a job of several CHDs.
    static HashReport report(const QString& chdPath, const HashRecord& record, const std::optional<DatVerdict>& verdict,
                             const QStringList& lines);

    // What the disc databases are matched against.
    static DatMatcher::Disc discOf(const HashRecord& record);

private:
    const JobOptions& _options;
    std::shared_ptr<const DatIndex> _index;
};
