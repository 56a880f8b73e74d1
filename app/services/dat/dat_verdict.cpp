/*
 * Turns the fields of a finished check into output lines and into the outcome's word for reports.
 * It compares nothing itself: the outcome picks the wording, and the counts, sheet state and
 * differences are filled in as they stand. Entry and database names go through
 * DatFieldText::printable before they reach a line.
 */
#include "services/dat/dat_verdict.h"

#include "services/dat/dat_field_text.h"

namespace {

QString quoted(const QString& text) {
    return QLatin1Char('"') + DatFieldText::printable(text) + QLatin1Char('"');
}

// NotCompared gives an empty string, so the sentence it is joined to reads on unchanged.
QString sheetPart(DatVerdict::Sheet sheet) {
    switch (sheet) {
    case DatVerdict::Sheet::Matches:
        return QStringLiteral(", cue matches");
    case DatVerdict::Sheet::Differs:
        return QStringLiteral(", cue differs");
    case DatVerdict::Sheet::NotCompared:
        break;
    }
    return {};
}

} // namespace

// Names from a DAT may hold "%1": texts are joined, never passed through arg() twice.
QStringList DatVerdict::lines() const {
    if (databases == 0)
        return {};
    const QString where = quoted(entry) + QStringLiteral(" in ") + quoted(database);
    const QString count = QString::number(tracks);
    switch (outcome) {
    case Outcome::Verified:
        // The track count stands on both sides of the slash, because a verified disc has each of
        // its tracks matched; matchedTracks is not read here.
        return {QStringLiteral("DAT: verified ") + where + QStringLiteral(": ") + count + QLatin1Char('/') + count +
                QStringLiteral(" tracks") + sheetPart(sheet) + QStringLiteral(" \u2014 success")};
    case Outcome::Mismatch: {
        QStringList out{QStringLiteral("DAT: verification failed for ") + where + QStringLiteral(": ") +
                        QString::number(matchedTracks) + QLatin1Char('/') + count + QStringLiteral(" tracks match") +
                        sheetPart(sheet)};
        // Both arguments are numbers, so the first cannot bring in a new place marker for the
        // second arg() to fill.
        if (entryTracks != tracks)
            out << QStringLiteral("DAT:   Track count failed: expected %1, actual %2").arg(entryTracks).arg(tracks);
        for (const Difference& d : differences)
            out << QStringLiteral("DAT:   Track ") + QString::number(d.track) + QStringLiteral(" failed: expected ") +
                       d.expected + QStringLiteral(", actual ") + d.actual;
        return out;
    }
    case Outcome::NoMatch:
        break;
    }
    // A single database is named, several are only counted, as in "no match in 3 disc databases".
    const QString searched =
        databases == 1 ? quoted(database) : QString::number(databases) + QStringLiteral(" disc databases");
    return {QStringLiteral("Warning: DAT: no match in ") + searched};
}

const char* DatVerdict::outcomeKey(Outcome outcome) {
    switch (outcome) {
    case Outcome::Verified:
        return "verified";
    case Outcome::Mismatch:
        return "mismatch";
    case Outcome::NoMatch:
        break;
    }
    return "no_match";
}
