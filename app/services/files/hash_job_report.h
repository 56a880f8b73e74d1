#pragma once

#include "services/files/hash_report.h"
#include "services/files/hash_report_writer.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The one report set of a hash job of several CHDs, instead of one set per CHD:
// "tessaly_hash_<yyyyMMdd-HHmmss>-<job>.txt" and ".json", as the settings ask (no card), every CHD in input order in
// the form of its own report.
class HashJobReport {
public:
    explicit HashJobReport(ReportKinds kinds);

    // The next CHD of the job (HashCheck::report makes one from a hash record).
    void add(HashReport report);
    qsizetype size() const { return _reports.size(); }

    // Each CHD's lines, a blank line between CHDs (UTF-8).
    QByteArray text() const;
    // {"written_at", "chds": [each CHD's own report object]}
    QByteArray json(const QDateTime& writtenAt) const;

    // The wanted kinds as parts of the job's report set, named "<stem>.txt" and "<stem>.json"; none when no CHD was
    // added.
    QList<HashReportWriter::Part> parts(const QString& stem, const QDateTime& writtenAt) const;

    // "yyyyMMdd-HHmmss": the audit of the same job names its files with the same time.
    static QString timestamp(const QDateTime& writtenAt);
    // "tessaly_<kind>_<yyyyMMdd-HHmmss>-<job>": the name of a job's report files without their suffix. The job's
    // own short id after the time keeps apart the files of jobs started in the same second.
    static QString stem(const QString& kind, const QDateTime& startedAt, const QString& jobId);
    // A new short id for a job: eight hexadecimal digits.
    static QString newJobId();

private:
    ReportKinds _kinds;
    QList<HashReport> _reports;
};
