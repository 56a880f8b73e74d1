#include "../../as_nobody.h"
#include "../../qt_printers.h"
#include "../../test_files.h"
#include "services/inputs/input_collector.h"
#include "services/inputs/sheet_references.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes = "x") {
    writeAll(path, bytes);
}

} // namespace

TEST(InputCollection, ExpandsFoldersTrimsAndTakesEachFileOnce) {
    QTemporaryDir dir;
    const QString root = dir.path();
    writeFile(root + "/top.chd");
    writeFile(root + "/games/a.chd");
    writeFile(root + "/games/deep/er/b.chd");
    QDir().mkpath(root + "/empty");
    writeFile(root + "/elsewhere/linked.chd");
    writeFile(root + "/elsewhere/only-through-the-link.chd");
    ASSERT_TRUE(QFile::link(root + "/elsewhere/linked.chd", root + "/games/link.chd"));
    ASSERT_TRUE(QFile::link(root + "/elsewhere", root + "/games/linkdir"));
    ASSERT_TRUE(QFile::link(root + "/elsewhere/linked.chd", root + "/direct.chd"));

    const FolderListing listing =
        FolderListing::list({"  " + root + "/games/a.chd\t", root + "/games", " \u3000 ", root + "/empty",
                             root + "/missing.chd", root + "/direct.chd", root + "/top.chd", root + "/top.chd"});
    // A file inside a dropped folder stays at its first place; a folder's files come before its folders; links are
    // followed, and a file reached by a second name (the link dropped directly) is not taken again.
    EXPECT_EQ(listing.files,
              QStringList({root + "/games/a.chd", root + "/games/link.chd", root + "/games/deep/er/b.chd",
                           root + "/games/linkdir/only-through-the-link.chd", root + "/top.chd"}));
    EXPECT_TRUE(listing.problems.isEmpty());
}

// A link inside a dropped folder is followed once: what it leads to is listed unless it was already, a loop ends,
// and a link that leads nowhere or back into the listing is a note, not a failure.
TEST(InputCollection, LinksAreFollowedOnceWithoutLoops) {
    QTemporaryDir dir;
    const QString d = dir.path();
    writeFile(d + "/drop/a.chd");
    writeFile(d + "/drop/sub/b.chd");
    writeFile(d + "/outside/c.chd");
    ASSERT_TRUE(QFile::link(d + "/drop", d + "/drop/sub/loop"));
    ASSERT_TRUE(QFile::link(d + "/drop/sub", d + "/drop/sub-again"));
    ASSERT_TRUE(QFile::link(d + "/outside", d + "/drop/sub/out"));
    ASSERT_TRUE(QFile::link(d + "/nowhere.chd", d + "/drop/dangling.chd"));
    const FolderListing listing = FolderListing::list({d + "/drop"});
    QStringList files = listing.files;
    files.sort();
    EXPECT_EQ(files, QStringList({d + "/drop/a.chd", d + "/drop/sub/b.chd", d + "/drop/sub/out/c.chd"}));
    QStringList notes;
    for (const ListingProblem& problem : listing.problems) {
        EXPECT_FALSE(problem.failed) << problem.path.toStdString();
        notes << problem.path.mid(d.size()) + ": " + problem.reason;
    }
    notes.sort();
    EXPECT_EQ(notes, QStringList({"/drop/dangling.chd: the link leads nowhere (No such file or directory)",
                                  "/drop/sub-again: the link leads to a folder listed already",
                                  "/drop/sub/loop: the link leads to a folder listed already"}));
}

// The listing as "nobody" would see it: the files, then one "path|reason" line per problem.
QStringList listAsUnprivileged(const QStringList& paths) {
    const std::optional<QByteArray> out = runAsNobody([&paths] {
        const FolderListing listing = FolderListing::list(paths);
        QStringList lines = listing.files;
        for (const ListingProblem& problem : listing.problems)
            lines << problem.path + "|" + problem.reason + (problem.failed ? "|failed" : "");
        return lines.join('\n').toUtf8();
    });
    if (!out)
        return {"child failed"};
    return out->isEmpty() ? QStringList() : QString::fromUtf8(*out).split('\n');
}

// One folder that cannot be read (a root-only lost+found) does not end the listing: the rest is listed, and each such
// folder is one failed problem.
TEST(InputCollection, AFolderThatCannotBeReadIsAFailureAndTheRestIsListed) {
    QTemporaryDir dir;
    const QString d = dir.path();
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
    writeFile(d + "/discs/a.chd");
    writeFile(d + "/discs/lost+found/x.chd");
    writeFile(d + "/discs/z/b.chd");
    writeFile(d + "/discs/noentry/c.chd");
    writeFile(d + "/discs/noentry/d.chd");
    writeFile(d + "/after.chd");
    for (const char* folder : {"", "/discs", "/discs/z", "/discs/noentry"})
        QFile::setPermissions(d + folder, open);
    // Closed to its owner as well, so that the test binds a normal user as it binds "nobody".
    QFile::setPermissions(d + "/discs/lost+found", QFile::Permissions());
    // Its names can be read, but not what they are.
    QFile::setPermissions(d + "/discs/noentry", QFile::ReadOwner | QFile::ReadOther);
    QStringList got = listAsUnprivileged({d + "/discs", d + "/after.chd"});
    for (const char* folder : {"/discs/lost+found", "/discs/noentry"})
        QFile::setPermissions(d + folder, open);
    ASSERT_FALSE(got.isEmpty());
    EXPECT_EQ(got.takeFirst(), d + "/discs/a.chd");
    got.sort();
    EXPECT_EQ(got, QStringList({d + "/after.chd", d + "/discs/lost+found|cannot be listed: Permission denied|failed",
                                d + "/discs/noentry|2 of its entries cannot be read: Permission denied|failed",
                                d + "/discs/z/b.chd"}));
}

TEST(InputCollection, ProgressCountsTheFilesAsTheListingGoes) {
    QTemporaryDir dir;
    for (int i = 0; i < 2500; ++i)
        writeFile(dir.filePath(QStringLiteral("f%1/%2.chd").arg(i % 3).arg(i)));
    QList<qint64> seen;
    const CollectedInputs collected =
        InputCollector::collectNow(ChdOperation::hash, {dir.path()}, {false, [&seen](qint64 files) {
                                                                          seen << files;
                                                                      }});
    EXPECT_EQ(collected.inputs.size(), 2500);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(std::is_sorted(seen.cbegin(), seen.cend()));
    EXPECT_TRUE(seen.contains(1000) && seen.contains(2000)) << "every 1,000 files";
    EXPECT_EQ(seen.last(), 2500);
}

TEST(InputCollection, ProgressText) {
    EXPECT_EQ(InputCollector::progressText(0), "Listing\u2026 0 files");
    EXPECT_EQ(InputCollector::progressText(1), "Listing\u2026 1 file");
    EXPECT_EQ(InputCollector::progressText(12000), "Listing\u2026 12,000 files");
}

TEST(InputCollection, ReplacesBinsByTheSheetThatNamesThemWhole) {
    QTemporaryDir dir;
    const QString d = dir.path();
    writeFile(d + "/multi/Game (Track 1).bin");
    writeFile(d + "/multi/Game (Track 2).BIN");
    writeFile(d + "/multi/GAME.CUE", "FILE \"game (track 1).bin\" BINARY\r\nFILE \"Game (Track 2).bin\" BINARY\r\n");
    writeFile(d + "/gd/track01.bin");
    writeFile(d + "/gd/disc.gdi", "1\r1 0 4 2352 track01.bin 0\r");
    writeFile(d + "/other/game.bin");
    writeFile(d + "/other/othergame.cue", "FILE \"othergame.bin\" BINARY\n");
    writeFile(d + "/comment/x.bin");
    writeFile(d + "/comment/x.cue", "REM made from C:\\dumps\\x.bin\n");
    writeFile(d + "/latin/y.bin");
    writeFile(d + "/latin/y.cue", "REM caf\xE9\nFILE \"y.bin\" BINARY\n"); // not UTF-8: read all the same
    writeFile(d + "/nosheet/z.bin");
    writeFile(d + "/sub/w.bin");
    writeFile(d + "/sub/deeper/w.cue", "FILE \"w.bin\" BINARY\n");

    const QStringList inputs = {d + "/multi/Game (Track 1).bin",
                                d + "/multi/GAME.CUE",
                                d + "/multi/Game (Track 2).BIN",
                                d + "/gd/track01.bin",
                                d + "/other/game.bin",
                                d + "/comment/x.bin",
                                d + "/latin/y.bin",
                                d + "/nosheet/z.bin",
                                d + "/sub/w.bin"};
    EXPECT_EQ(InputCollector::normalizeInputsForOperation(ChdOperation::compress, inputs),
              QStringList({d + "/multi/GAME.CUE", d + "/gd/disc.gdi", d + "/other/game.bin", d + "/comment/x.cue",
                           d + "/latin/y.cue", d + "/nosheet/z.bin", d + "/sub/w.bin"}));
    for (ChdOperation op : {ChdOperation::read, ChdOperation::extract, ChdOperation::hash})
        EXPECT_EQ(InputCollector::normalizeInputsForOperation(op, inputs), inputs);
}

TEST(InputCollection, TheFirstListedOfTwoMatchingSheetsWins) {
    QTemporaryDir dir;
    writeFile(dir.path() + "/t.bin");
    writeFile(dir.path() + "/a.cue", "FILE \"t.bin\" BINARY\n");
    writeFile(dir.path() + "/b.gdi", "1\n1 0 4 2352 t.bin 0\n");
    SheetReferences sheets;
    sheets.addFolder(dir.path());
    const std::optional<QString> sheet = sheets.firstNaming(dir.path(), "t.bin");
    ASSERT_TRUE(sheet.has_value());
    EXPECT_TRUE(*sheet == dir.path() + "/a.cue" || *sheet == dir.path() + "/b.gdi");
    EXPECT_EQ(InputCollector::normalizeInputsForOperation(ChdOperation::compress, {dir.path() + "/t.bin"}),
              QStringList{*sheet});
}

TEST(InputCollection, EachImageFileGivesWayToTheInputItBelongsTo) {
    QTemporaryDir dir;
    const QString d = dir.path();
    writeFile(d + "/clone/Game.CCD");
    writeFile(d + "/clone/Game.img");
    writeFile(d + "/clone/Game.sub");
    writeFile(d + "/psx/Game.cue", "FILE \"Game.bin\" BINARY\n");
    writeFile(d + "/psx/Game.bin");
    writeFile(d + "/psx/Game.sbi");
    writeFile(d + "/ecm/Game.cue", "FILE \"Game.bin\" BINARY\n");
    writeFile(d + "/ecm/Game.bin.ecm");
    writeFile(d + "/ecmnamed/Game.cue", "FILE \"Game.bin.ecm\" BINARY\n");
    writeFile(d + "/ecmnamed/Game.bin.ecm");
    writeFile(d + "/toc/Game.toc", "TRACK MODE1\nDATAFILE \"Game.img\"\n");
    writeFile(d + "/toc/Game.img");
    writeFile(d + "/alcohol/Game.mds");
    writeFile(d + "/alcohol/Game.mdf");
    writeFile(d + "/disk/hd.img");
    writeFile(d + "/lone/x.bin.ecm");
    // A folder dropped again after a create: each CHD beside its disc is that disc's output.
    writeFile(d + "/again/Game.cue", "FILE \"Game.bin\" BINARY\n");
    writeFile(d + "/again/Game.bin");
    writeFile(d + "/again/Game.chd");
    writeFile(d + "/again/Disc.ISO");
    writeFile(d + "/again/disc.chd");
    writeFile(d + "/again/Other.chd");
    struct Case {
        QString dropped;
        QStringList inputs;
    };
    const std::vector<Case> cases = {
        {d + "/clone", {d + "/clone/Game.CCD"}},
        {d + "/psx", {d + "/psx/Game.cue"}},
        {d + "/ecm", {d + "/ecm/Game.cue"}},
        {d + "/ecmnamed", {d + "/ecmnamed/Game.cue"}},
        {d + "/toc", {d + "/toc/Game.toc"}},
        {d + "/alcohol", {d + "/alcohol/Game.mds"}},
        {d + "/disk", {d + "/disk/hd.img"}},
        {d + "/lone", {d + "/lone/x.bin.ecm"}},
        {d + "/clone/Game.sub", {}},
        {d + "/again/Game.chd", {d + "/again/Game.chd"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InputCollector::collectNow(ChdOperation::compress, {c.dropped}).inputs, c.inputs)
            << c.dropped.toStdString();
    // A CHD with no disc of its name beside it is re-encoded.
    QStringList again = InputCollector::collectNow(ChdOperation::compress, {d + "/again"}).inputs;
    again.sort();
    EXPECT_EQ(again, QStringList({d + "/again/Disc.ISO", d + "/again/Game.cue", d + "/again/Other.chd"}));
}

// Read, Extract and Hash take from a folder only what may hold a CHD: the sources beside the CHDs of a collection
// are not inputs that would each fail. A file dropped by itself is still tried.
TEST(InputCollection, FoldersGiveReadExtractAndHashOnlyTheirCHDsAndArchives) {
    QTemporaryDir dir;
    const QString d = dir.path();
    for (const char* name :
         {"discs/A.chd", "discs/A.cue", "discs/A.bin", "discs/B.ZIP", "discs/C.7z", "discs/notes.txt", "lone.iso"})
        writeFile(d + "/" + name, "FILE \"A.bin\" BINARY\n");
    for (ChdOperation op : {ChdOperation::read, ChdOperation::extract, ChdOperation::hash}) {
        QStringList inputs = InputCollector::collect(op, {d + "/discs", d + "/lone.iso"}).result().inputs;
        EXPECT_EQ(inputs.takeLast(), d + "/lone.iso");
        inputs.sort();
        EXPECT_EQ(inputs, QStringList({d + "/discs/A.chd", d + "/discs/B.ZIP", d + "/discs/C.7z"}));
    }
    QStringList create = InputCollector::collect(ChdOperation::compress, {d + "/discs"}).result().inputs;
    create.sort();
    EXPECT_EQ(create, QStringList({d + "/discs/A.cue", d + "/discs/B.ZIP", d + "/discs/C.7z", d + "/discs/notes.txt"}))
        << "a create drop keeps its rules";
}
