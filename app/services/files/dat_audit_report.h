#pragma once

#include "services/dat/dat_audit.h"
#include "services/files/hash_report_writer.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The audit of a hash job as files: "tessaly_audit_<yyyyMMdd-HHmmss>-<job>.json" and ".csv", named with the time and
// job id of the job's hash report, with which they are published as one set. Both hold each CHD's verdict and, per
// database matched, what the job has of it and the missing entries' names.
class DatAuditReport {
public:
    // {"written_at", "verified", "failed", "unknown", "from_verified_files", "oldest_read_at", "chds": [{"file",
    //  "outcome", "entry", "database", "dat_file", "tracks_matched", "tracks", "error", "digests_read_at"}],
    //  "databases": [{"name", "dat_file", "have", "total", "bad_dumps": [...], "missing": [...]}]}
    static QByteArray json(const DatAudit& audit, const DatAudit::Summary& summary, const QDateTime& writtenAt);
    // One table (RFC 4180, CRLF) of kind,path,outcome,entry,database,tracks_matched,tracks,error,have,total: a "chd"
    // row per CHD, then per database a "database" row (path: its DAT file), a "bad_dump" row per entry had only as a
    // bad dump and a "missing" row per entry not had at all.
    static QByteArray csv(const DatAudit& audit, const DatAudit::Summary& summary);
    // Quoted when it holds a comma, a quote or a line break; a leading = + - @ tab or carriage return gets a "'" so
    // that no spreadsheet takes the text for a formula.
    static QString csvField(const QString& text);

    // Both files as parts of the job's report set, named "<stem>.json" and "<stem>.csv".
    static QList<HashReportWriter::Part> parts(const DatAudit& audit, const DatAudit::Summary& summary,
                                               const QString& stem, const QDateTime& writtenAt);
};
