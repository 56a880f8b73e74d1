// What a hash job has of the disc databases its CHDs matched.
#include "services/dat/dat_audit.h"
#include "services/dat/dat_index.h"

#include "../../qt_printers.h"

#include <gtest/gtest.h>

namespace {

// Builds small disc databases in memory, makes up verdicts by hand, and checks how an audit sums
// them up without any CHD or DAT on disk. indexOf() turns the plain descriptions into a finished
// DatIndex, and verdict() makes what a matcher would have returned for one CHD. The tests add
// those verdicts to a DatAudit, then ask for a summary against the index. A verdict and the index
// meet through the DAT's file path and the entry name, so both sides must spell them alike.
struct Dat {
    QString file;
    QString name;
    QString version;
    QStringList games;
};

// The calls follow the nesting of a DAT: database, header, then each game with its one rom, and
// finish() once after the last database. The CRC is just the length of the game's name, so "Doom"
// and "Echo" share one; these tests look games up by name, not by digest.
DatIndex indexOf(const std::vector<Dat>& dats) {
    DatIndex index;
    for (const Dat& dat : dats) {
        index.addDatabase(dat.file);
        index.setDatabaseHeader(dat.name, dat.version);
        for (const QString& game : dat.games) {
            index.beginGame(game);
            index.addRom(game + " (Track 1).bin", {quint64(2352), quint32(game.size()), std::nullopt});
            index.endGame();
        }
    }
    index.finish();
    return index;
}

// A Mismatch still names its entry and database but has 0 of 1 tracks matched; NoMatch leaves the
// names empty.
DatVerdict verdict(DatVerdict::Outcome outcome, const QString& entry, const QString& database, const QString& file) {
    DatVerdict out;
    out.outcome = outcome;
    out.databases = 3;
    out.tracks = out.entryTracks = 1;
    if (outcome != DatVerdict::Outcome::NoMatch) {
        out.entry = entry;
        out.database = database;
        out.datFile = file;
        out.matchedTracks = outcome == DatVerdict::Outcome::Verified ? 1 : 0;
    }
    return out;
}

const QString kPsx = "Sony - PlayStation (2026-12-01)";
const QString kSaturn = "Sega - Saturn (7)";

DatIndex threeDatabases() {
    // "Crash" twice in the PlayStation DAT: one game, whatever its entries.
    return indexOf({{"/dats/psx.dat", "Sony - PlayStation", "2026-12-01", {"Ape", "Crash", "Crash", "Doom", "Echo"}},
                    {"/dats/saturn.dat", "Sega - Saturn", "7", {"Xena", "Yeti"}},
                    {"/dats/other.dat", "Other", "", {"Zed"}}});
}

// Verified is crash1, crash2 and echo; failed is the two mismatches plus the CHD that could not be
// read; unknown is the NoMatch plus the unchecked one.
TEST(DatAudit, CountsEachChdAndEachGameOfTheDatabasesMatched) {
    using O = DatVerdict::Outcome;
    const DatIndex index = threeDatabases();
    DatAudit audit;
    audit.add("/d/xena.chd", verdict(O::Mismatch, "Xena", kSaturn, "/dats/saturn.dat"));
    audit.add("/d/crash1.chd", verdict(O::Verified, "Crash", kPsx, "/dats/psx.dat"));
    audit.add("/d/crash2.chd", verdict(O::Verified, "Crash", kPsx, "/dats/psx.dat"));
    audit.add("/d/doom.chd", verdict(O::Mismatch, "Doom", kPsx, "/dats/psx.dat"));
    audit.add("/d/echo.chd", verdict(O::Verified, "Echo", kPsx, "/dats/psx.dat"));
    audit.add("/d/none.chd", verdict(O::NoMatch, {}, {}, {}));
    audit.add("/d/unchecked.chd", std::nullopt);
    audit.addFailure("/d/broken.chd", "checksum mismatch in hunk 3");

    const DatAudit::Summary summary = audit.summary(index);
    EXPECT_EQ(summary.verified, 3);
    EXPECT_EQ(summary.failed, 3);
    EXPECT_EQ(summary.unknown, 2);
    // The index's order, not the order the CHDs came in; a database no CHD matched is left out.
    ASSERT_EQ(summary.databases.size(), 2);
    const DatAudit::Database& psx = summary.databases[0];
    EXPECT_EQ(psx.title, kPsx);
    EXPECT_EQ(psx.file, "/dats/psx.dat");
    // Five entries make four games because "Crash" is listed twice. Two CHDs of it also count as
    // one game found.
    EXPECT_EQ(psx.games, 4);
    EXPECT_EQ(psx.found, QStringList({"Crash", "Echo"}));
    // Doom has a CHD, but a mismatched one, so the game still counts as missing.
    EXPECT_EQ(psx.missing, QStringList({"Ape", "Doom"}));
    const DatAudit::Database& saturn = summary.databases[1];
    EXPECT_EQ(saturn.title, kSaturn);
    EXPECT_EQ(saturn.games, 2);
    // A mismatch alone is enough to list a database, even with nothing found in it.
    EXPECT_TRUE(saturn.found.isEmpty());
    EXPECT_EQ(saturn.missing, QStringList({"Xena", "Yeti"}));
    EXPECT_EQ(summary.lines(),
              QStringList({"Audit: 3 verified, 3 failed, 2 unknown", "Sony - PlayStation (2026-12-01): have 2 of 4",
                           "Sega - Saturn (7): have 0 of 2"}));

    const DatAudit::Outcome outcomes[] = {DatAudit::Outcome::Mismatch,   DatAudit::Outcome::Verified,
                                          DatAudit::Outcome::Verified,   DatAudit::Outcome::Mismatch,
                                          DatAudit::Outcome::Verified,   DatAudit::Outcome::NoMatch,
                                          DatAudit::Outcome::NotChecked, DatAudit::Outcome::Failed};
    // The audit keeps the CHDs in the order they were added, which the index-by-index comparison
    // below relies on.
    ASSERT_EQ(audit.chds().size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(audit.chds()[i].outcome(), outcomes[i]) << audit.chds()[i].path;
    EXPECT_EQ(audit.chds()[7].error, "checksum mismatch in hunk 3");
}

// Both verdicts carry the PlayStation title, yet one has a file path the index lacks and the other
// an entry that psx.dat lacks. They still count as verified, and the summary line drops its failed
// part when that count is 0.
TEST(DatAudit, AVerdictOfAnotherIndexOrAnEntryOfAnotherFileNamesNoDatabase) {
    const DatIndex index = threeDatabases();
    DatAudit audit;
    audit.add("/d/a.chd", verdict(DatVerdict::Outcome::Verified, "Ape", kPsx, "/dats/elsewhere.dat"));
    audit.add("/d/b.chd", verdict(DatVerdict::Outcome::Verified, "Xena", kPsx, "/dats/psx.dat"));
    const DatAudit::Summary summary = audit.summary(index);
    EXPECT_EQ(summary.verified, 2);
    EXPECT_TRUE(summary.databases.isEmpty());
    EXPECT_EQ(summary.lines(), QStringList({"Audit: 2 verified, 0 unknown"}));
}

// Even numbers from 0 to 1490 get a CHD, so 746 of 1492 games are found and "Game 0001" is the
// first missing. The "%1" in the title must come out literally, and the line break as U+FFFD so
// that a summary stays on one line.
TEST(DatAudit, ShowsLargeCountsGroupedAndDatTitlesPrintable) {
    QStringList games;
    for (int i = 0; i < 1492; ++i)
        games << QStringLiteral("Game %1").arg(i, 4, 10, QLatin1Char('0'));
    const DatIndex index = indexOf({{"/dats/big.dat", "Big\nDAT %1", "", games}});
    DatAudit audit;
    for (int i = 0; i < 1492; i += 2)
        audit.add("/d/" + games[i] + ".chd",
                  verdict(DatVerdict::Outcome::Verified, games[i], "Big\nDAT %1", "/dats/big.dat"));
    const DatAudit::Summary summary = audit.summary(index);
    ASSERT_EQ(summary.databases.size(), 1);
    EXPECT_EQ(summary.databases[0].found.size(), 746);
    EXPECT_EQ(summary.databases[0].missing.front(), "Game 0001");
    EXPECT_EQ(summary.lines(), QStringList({"Audit: 746 verified, 0 unknown", "Big\uFFFDDAT %1: have 746 of 1,492"}));
}

} // namespace
