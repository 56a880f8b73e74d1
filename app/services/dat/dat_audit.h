#pragma once

#include "services/dat/dat_verdict.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class DatIndex;

// The audit of one hash job against its disc databases: every hashed CHD's verdict, in input order, then how many
// were verified, failed or unknown, and for each database that any CHD matched, which of its games the job has.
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
        Outcome outcome() const;
    };
    struct Database {
        QString title;       // "name (version)" as the verdicts show it, else the DAT file's name
        QString file;        // the DAT file
        qsizetype games = 0; // entries, those of one name counted once
        QStringList found;   // entries some CHD verified, in DAT order
        QStringList missing; // the others, in DAT order
    };
    struct Summary {
        int verified = 0;
        int failed = 0;            // a mismatch or a hashing error
        int unknown = 0;           // no match, or not checked
        QList<Database> databases; // those with a verified or mismatching CHD, in the index's order
        // "Audit: 3 verified, 1 failed, 2 unknown" (no "failed" when none did), then per database "<title>: have 812 of
        // 1,492".
        QStringList lines() const;
    };

    void add(const QString& chdPath, const std::optional<DatVerdict>& verdict);
    void addFailure(const QString& chdPath, const QString& error);
    const QList<Chd>& chds() const { return _chds; }

    // Reads every entry of the matched databases once. `index` is the one the verdicts came from.
    Summary summary(const DatIndex& index) const;

private:
    QList<Chd> _chds;
};
