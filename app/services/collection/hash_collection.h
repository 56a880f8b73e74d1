#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "services/collection/hash_check.h"
#include "services/dat/dat_audit.h"
#include "services/engine/engine_records.h"
#include "services/files/hash_job_report.h"
#include "services/lines/log_line.h"
#include "services/model/job_request.h"

class DatIndex;
class EngineBinding;
class VerifiedFiles;

// What a hash job does across its CHDs besides hashing each: the digests of files unchanged since they were last
// hashed come from the verified-files database; a job of one CHD saves that CHD's reports, a job of several one
// report set for the whole job; with a disc database, the audit of the job and the renaming of verified CHDs to their
// entries' names. Blocking: lives on the job's thread.
class HashCollection {
public:
    // index: the disc databases read for the job, or none; chds: how many CHDs the job hashes.
    HashCollection(const JobOptions& options, std::shared_ptr<const DatIndex> index, qsizetype chds);
    ~HashCollection();

    // Opens the verified-files database; a warning line when it was damaged or cannot be used, else nothing.
    QList<LogLine> open();
    const HashCheck& check() const { return _check; }

    // The CHD's digests: remembered when the file is as it was when hashed with these algorithms, else the engine's
    // (a child read through the parents `parents` finds).
    HashResult hash(EngineBinding& engine, const QString& path, const ParentSearch& parents);
    // After the CHD's verdict: its reports (one CHD) or its part of the job's report, its part of the audit, and its
    // new name. The lines to show.
    QList<LogLine> add(const QString& path, const HashResult& result, const std::optional<DatVerdict>& verdict,
                       const QStringList& reportLines);
    // After the last CHD: how many digests were remembered, the job's report and audit files, the audit's lines.
    QList<LogLine> finish(const QString& firstInput);
    // How many CHDs were given their database names so far.
    int renamed() const { return _renamed; }

private:
    const JobOptions& _options;
    HashCheck _check;
    std::shared_ptr<const DatIndex> _index;
    bool _oneChd;
    std::unique_ptr<VerifiedFiles> _verified;
    QString _datKey;
    int _remembered = 0;
    int _renamed = 0;
    HashJobReport _report;
    DatAudit _audit;
    QDateTime _startedAt;
};
