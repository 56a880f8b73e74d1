#pragma once

#include "services/dat/dat_audit.h"
#include "services/files/hash_report_writer.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The audit of a hash job as files: "tessaly_audit_<yyyyMMdd-HHmmss>.json" and ".csv", named with the time of the
// job's hash report. Both hold each CHD's verdict and, per database matched, what the job has of it and the missing
// entries' names.
class DatAuditReport {
public:
    // {"written_at", "verified", "failed", "unknown", "chds": [{"file", "outcome", "entry", "database", "dat_file",
    //  "tracks_matched", "tracks", "error"}], "databases": [{"name", "dat_file", "have", "total", "missing": [...]}]}
    static QByteArray json(const DatAudit& audit, const DatAudit::Summary& summary, const QDateTime& writtenAt);
    // One table (RFC 4180, CRLF) of kind,path,outcome,entry,database,tracks_matched,tracks,error,have,total: a "chd"
    // row per CHD, then per database a "database" row (path: its DAT file) and a "missing" row per missing entry.
    static QByteArray csv(const DatAudit& audit, const DatAudit::Summary& summary);
    // Quoted when it holds a comma, a quote or a line break; a leading = + - @ tab or carriage return gets a "'" so
    // that no spreadsheet takes the text for a formula.
    static QString csvField(const QString& text);

    // Writes both files into `folder`, never replacing one. Blocking: call it from the worker.
    static HashReportWriter::Published write(const DatAudit& audit, const DatAudit::Summary& summary,
                                             const QString& folder, const QDateTime& writtenAt);
};
