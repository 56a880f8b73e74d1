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
class DatRename;
class EngineBinding;
class RenameJournal;
class VerifiedFiles;

// What a hash job does across its CHDs besides hashing each: the digests of files unchanged since they were last
// read come from the verified-files database (unless the job re-reads every file, or those read too long ago); a job
// of one CHD saves that CHD's reports, a job of several one report set for the whole job; with a disc database, the
// audit of the job and the renaming of verified CHDs to their entries' names. Blocking: lives on the job's thread.
class HashCollection {
public:
    // index: the disc databases read for the job, or none; inputs: the CHDs the job hashes.
    HashCollection(const JobOptions& options, std::shared_ptr<const DatIndex> index, const QStringList& inputs);
    ~HashCollection();

    // Opens the verified-files database and finishes renames that a stopped job left without their playlists; a
    // warning line when the database was damaged or cannot be used, and the lines of what was finished.
    QList<LogLine> open();
    const HashCheck& check() const { return _check; }

    // The CHD's digests: remembered when the database vouches for the file as it is now, else the engine's (which
    // then also computes the digests the file's earlier row held, so that the new row holds one read's digests; a
    // child is read through the parents `parents` finds).
    HashResult hash(EngineBinding& engine, const QString& path, const ParentSearch& parents);
    // After the CHD's verdict: its reports (one CHD) or its part of the job's report, its part of the audit, and its
    // new name (in a dry run only said). The lines to show, a "Report: " line per file written among them.
    QList<LogLine> add(const QString& path, const HashResult& result, const std::optional<DatVerdict>& verdict,
                       const QStringList& reportLines);
    // Where the CHD last added is now: its new name when it was renamed.
    const QString& lastPath() const { return _lastPath; }
    // After the last CHD: how many digests were remembered and how old the oldest is, the audit's lines, then the job's
    // report and audit files, published as one set (a "Report: " or "Audit: " line per file written; no audit in a
    // dry run).
    QList<LogLine> finish(const QString& firstInput);
    // How many CHDs were given their database names so far.
    int renamed() const { return _renamed; }

private:
    const JobOptions& _options;
    HashCheck _check;
    std::shared_ptr<const DatIndex> _index;
    bool _oneChd;
    std::unique_ptr<VerifiedFiles> _verified;
    std::unique_ptr<RenameJournal> _journal;
    std::unique_ptr<DatRename> _rename;
    QString _datKey;
    int _remembered = 0;
    std::optional<qint64> _currentReadNs; // the CHD being added: when its remembered digests were read
    int _renamed = 0;
    HashJobReport _report;
    DatAudit _audit;
    QDateTime _startedAt;
    QString _lastPath;
    QString _jobId;
};
