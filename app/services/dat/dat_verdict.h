#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// What checking one hashed CHD against the disc databases found.
struct DatVerdict {
    enum class Outcome {
        Verified, // every track equals the entry's track files, in order
        Mismatch, // an entry was identified, but some of its track files differ
        NoMatch,  // no entry resembles the disc
    };
    enum class Sheet { NotCompared, Matches, Differs };
    // A track whose digest is not the entry's, as "SHA1 <hex>" or "CRC32 <hex>, <n> bytes".
    struct Difference {
        int track = 0;
        QString expected;
        QString actual;
    };

    Outcome outcome = Outcome::NoMatch;
    QString entry;     // the entry's name (Verified, Mismatch)
    QString database;  // its database: "name (version)" from the DAT's header, else the DAT file's name
    QString datFile;   // the DAT file holding the entry
    int databases = 0; // databases searched
    int tracks = 0;    // tracks of the disc
    int entryTracks = 0;
    int matchedTracks = 0;
    Sheet sheet = Sheet::NotCompared;
    std::vector<Difference> differences;

    // "verified", "mismatch" or "no_match": the outcome's word in reports, audits and the verified-files database.
    static const char* outcomeKey(Outcome outcome);

    // The output lines: a full match is one line that names the entry and the database and contains "verified"
    // and "success" (green); a mismatch is a line containing "failed" and one more per differing track (red); no
    // match is one line beginning with "Warning:" (orange). None when no database was searched.
    QStringList lines() const;
};
