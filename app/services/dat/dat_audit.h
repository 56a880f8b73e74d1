#pragma once

#include "services/dat/dat_verdict.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class DatIndex;

// The audit of one hash job against its disc databases: every hashed CHD's verdict, in input order, then how many
// were verified, failed or unknown, how many verdicts rest on digests remembered from an earlier read, and for each
// database that any CHD matched, which of its games the job has, has only as bad dumps, or misses.
class DatAudit {
public:
    enum class Outcome {
        Verified,
        Mismatch,   // identified, but some track differs
        NoMatch,    // no entry resembles it
        NotChecked, // hashed, but no database was searched
        Failed,     // hashing failed
    };
    struct Chd {
        QString path;
        std::optional<DatVerdict> verdict;
        QString error; // why hashing failed; empty when it did not
        // When the digests were read, nanoseconds since the epoch, if they came from the verified-files database.
        std::optional<qint64> readNs;
        Outcome outcome() const;
    };
    struct Database {
        QString title;       // "name (version)" as the verdicts show it, else the DAT file's name
        QString file;        // the DAT file
        qsizetype games = 0; // entries, those of one name counted once
        QStringList found;   // entries some CHD verified, in DAT order
        QStringList bad;     // entries only mismatching CHDs were identified as (bad dumps), in DAT order
        QStringList missing; // entries no CHD was identified as, in DAT order
    };
    struct Summary {
        int verified = 0;
        int failed = 0;            // a mismatch or a hashing error
        int unknown = 0;           // no match, or not checked
        int hashed = 0;            // CHDs hashed, each with its verdict (hashing failures aside)
        int remembered = 0;        // verdicts on digests from the verified-files database
        qint64 oldestReadNs = 0;   // when the oldest of those was read
        qint64 asOfNs = 0;         // when the summary was made
        QList<Database> databases; // those with a verified or mismatching CHD, in the index's order
        // "Audit: 3 verified, 1 failed, 2 unknown" (no "failed" when none did); when some verdicts rest on remembered
        // digests "Audit: 5 of 6 verdicts from digests in the verified-files database, the oldest read 4 days ago";
        // then per database "<title>: have 812 of 1,492" and, when some entries are had only as bad dumps,
        // "; 3 more only as bad dumps".
        QStringList lines() const;
    };

    // readNs: when the digests were read, if they came from the verified-files database.
    void add(const QString& chdPath, const std::optional<DatVerdict>& verdict, std::optional<qint64> readNs = {});
    void addFailure(const QString& chdPath, const QString& error);
    const QList<Chd>& chds() const { return _chds; }

    // Reads every entry of the matched databases once. `index` is the one the verdicts came from; asOfNs: now.
    Summary summary(const DatIndex& index, qint64 asOfNs = 0) const;

private:
    QList<Chd> _chds;
};
