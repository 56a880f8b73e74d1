// Renaming verified CHDs to their DAT names: safe names, never over another file, playlists kept pointing at them.
#include "services/files/dat_rename.h"
#include "services/files/rename_journal.h"

#include "../../qt_printers.h"
#include "../../test_files.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

DatVerdict verdict(const QString& entry, DatVerdict::Outcome outcome = DatVerdict::Outcome::Verified) {
    DatVerdict out;
    out.outcome = outcome;
    out.entry = entry;
    out.database = "Sony - PlayStation (1)";
    out.datFile = "/dats/psx.dat";
    out.databases = 1;
    out.tracks = out.entryTracks = out.matchedTracks = 1;
    return out;
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

TEST(DatRename, MakesDatNamesSafeFileNames) {
    const std::pair<QString, QString> cases[] = {
        {"Game (USA) (Disc 1)", "Game (USA) (Disc 1).chd"},
        {"A/B\\C:D*E?F\"G<H>I|J", "A_B_C_D_E_F_G_H_I_J.chd"},
        {QString("Tab\there\x01\x7f") + QChar(0x85) + "!", "Tabhere!.chd"},
        {"Ends. . .", "Ends.chd"},
        {"  Blank  ", "Blank.chd"},
        {"CON", "_CON.chd"},
        {"con", "_con.chd"},
        {"nul.txt", "_nul.txt.chd"},
        {"Aux .x", "_Aux .x.chd"},
        {"COM1", "_COM1.chd"},
        {"lpt9", "_lpt9.chd"},
        {"COM10", "COM10.chd"},
        {"COM0", "COM0.chd"},
        {"Console", "Console.chd"},
        {"CON (Europe)", "CON (Europe).chd"},
        {"..", ""},
        {" . ", ""},
        {"", ""},
        {"\x01\x02", ""},
        {"Café 日本", "Café 日本.chd"},
    };
    for (const auto& [entry, name] : cases)
        EXPECT_EQ(DatRename::fileName(entry), name) << entry;
}

TEST(DatRename, CapsNamesAt255BytesBetweenCharacters) {
    const std::pair<QString, QString> cases[] = {
        {QString(300, 'a'), QString(251, 'a') + ".chd"},
        {QString(200, QChar(0xe9)), QString(125, QChar(0xe9)) + ".chd"},                     // 2 bytes each
        {QString(100, QChar(0x65e5)), QString(83, QChar(0x65e5)) + ".chd"},                  // 3 bytes each
        {QString::fromUtf8("😀").repeated(80), QString::fromUtf8("😀").repeated(62) + ".chd"}, // 4 bytes each
        {QString(250, 'a') + ". b", QString(250, 'a') + ".chd"}, // the cut leaves a trailing dot
        {"CON." + QString(300, 'x'), "_CON." + QString(246, 'x') + ".chd"},
    };
    for (const auto& [entry, name] : cases) {
        const QString made = DatRename::fileName(entry);
        EXPECT_EQ(made, name) << entry;
        EXPECT_LE(made.toUtf8().size(), 255);
        EXPECT_EQ(QString::fromUtf8(made.toUtf8()), made);
    }
}

class DatRenameMethods : public ::testing::TestWithParam<tessaly::NoReplaceMethod> {};

TEST_P(DatRenameMethods, RenamesAndPointsThePlaylistsOfTheFolderAtTheNewName) {
    QTemporaryDir dir;
    const QString old = dir.filePath("track.chd");
    writeAll(old, "chd bytes");
    writeAll(dir.filePath("set.m3u"), "#EXTM3U\r\n  track.chd \r\n./track.chd\nsub/../track.chd\n" +
                                          dir.filePath("track.chd").toUtf8() +
                                          "\n#track.chd\ntrack.chd.bak\nother.chd\n.\\track.chd\n");
    const QByteArray unrelated = "other.chd\nTRACK.chd\n";
    writeAll(dir.filePath("other.m3u"), unrelated);
    writeAll(dir.filePath("notes.txt"), "track.chd\n");

    const DatRename::Result result =
        DatRename({}, nullptr, GetParam()).rename(old, verdict("Game: The \"Disc\" (USA)"));
    const QString renamed = dir.filePath("Game_ The _Disc_ (USA).chd");
    EXPECT_TRUE(result.renamed);
    EXPECT_EQ(result.path, renamed);
    EXPECT_EQ(result.lines, QStringList({"Renamed: " + old + " \u2192 Game_ The _Disc_ (USA).chd",
                                         "Updated playlist: " + dir.filePath("set.m3u")}));
    EXPECT_EQ(readAll(renamed), "chd bytes");
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_EQ(readAll(dir.filePath("set.m3u")),
              "#EXTM3U\r\n  Game_ The _Disc_ (USA).chd \r\n./Game_ The _Disc_ (USA).chd\n"
              "sub/../Game_ The _Disc_ (USA).chd\n" +
                  renamed.toUtf8() + "\n#track.chd\ntrack.chd.bak\nother.chd\n.\\Game_ The _Disc_ (USA).chd\n");
    EXPECT_EQ(readAll(dir.filePath("other.m3u")), unrelated);
    EXPECT_EQ(readAll(dir.filePath("notes.txt")), "track.chd\n");
    EXPECT_EQ(filesIn(dir.path()), QStringList({"Game_ The _Disc_ (USA).chd", "notes.txt", "other.m3u", "set.m3u"}));
}

TEST_P(DatRenameMethods, NeverReplacesAnotherFile) {
    QTemporaryDir dir;
    const QString old = dir.filePath("track.chd");
    const QString taken = dir.filePath("Game (USA).chd");
    writeAll(old, "this disc");
    writeAll(taken, "another disc");
    writeAll(dir.filePath("set.m3u"), "track.chd\n");

    const DatRename::Result result = DatRename({}, nullptr, GetParam()).rename(old, verdict("Game (USA)"));
    EXPECT_FALSE(result.renamed);
    EXPECT_EQ(result.path, old);
    EXPECT_EQ(result.lines,
              QStringList({"Warning: not renamed " + old + " to " + taken + ": a file of that name exists"}));
    EXPECT_EQ(readAll(old), "this disc");
    EXPECT_EQ(readAll(taken), "another disc");
    EXPECT_EQ(readAll(dir.filePath("set.m3u")), "track.chd\n");
}

INSTANTIATE_TEST_SUITE_P(Both, DatRenameMethods,
                         ::testing::Values(tessaly::NoReplaceMethod::renameFlag,
                                           tessaly::NoReplaceMethod::linkThenUnlink,
                                           tessaly::NoReplaceMethod::reserveThenRename));

TEST(DatRename, LeavesTheNamedTheUnverifiedAndTheUnnameableAlone) {
    QTemporaryDir dir;
    const QString named = dir.filePath("Game (USA).chd");
    const QString other = dir.filePath("track.chd");
    writeAll(named, "a");
    writeAll(other, "b");
    writeAll(dir.filePath("set.m3u"), "Game (USA).chd\ntrack.chd\n");

    const DatRename::Result already = DatRename().rename(named, verdict("Game (USA)"));
    EXPECT_FALSE(already.renamed);
    EXPECT_EQ(already.path, named);
    EXPECT_TRUE(already.lines.isEmpty());

    for (const DatVerdict::Outcome outcome : {DatVerdict::Outcome::Mismatch, DatVerdict::Outcome::NoMatch}) {
        const DatRename::Result unverified = DatRename().rename(other, verdict("Elsewhere", outcome));
        EXPECT_FALSE(unverified.renamed);
        EXPECT_EQ(unverified.path, other);
        EXPECT_TRUE(unverified.lines.isEmpty());
    }

    const DatRename::Result unnameable = DatRename().rename(other, verdict("..."));
    EXPECT_FALSE(unnameable.renamed);
    EXPECT_EQ(unnameable.lines,
              QStringList({"Warning: not renamed " + other + ": the DAT name \"...\" leaves no usable file name"}));

    const DatRename::Result missing = DatRename().rename(dir.filePath("gone.chd"), verdict("Gone"));
    EXPECT_FALSE(missing.renamed);
    ASSERT_EQ(missing.lines.size(), 1);
    EXPECT_TRUE(missing.lines[0].startsWith("Warning: could not rename " + dir.filePath("gone.chd") + " to " +
                                            dir.filePath("Gone.chd") + ": "))
        << missing.lines[0];

    EXPECT_EQ(filesIn(dir.path()), QStringList({"Game (USA).chd", "set.m3u", "track.chd"}));
    EXPECT_EQ(readAll(dir.filePath("set.m3u")), "Game (USA).chd\ntrack.chd\n");
}

// A zip or 7z holding a CHD is an archive still: its new name keeps its kind's suffix, as the file spells it.
TEST(DatRename, ARenamedFileKeepsTheSuffixOfItsKind) {
    const std::pair<QString, QString> cases[] = {
        {"a.chd", "Game (USA).chd"},
        {"a.zip", "Game (USA).zip"},
        {"a.7z", "Game (USA).7z"},
        {"A.CHD", "Game (USA).CHD"},
        {"a.Zip", "Game (USA).Zip"},
        {"a.iso", ""},
        {"noext", ""},
    };
    for (const auto& [name, renamed] : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        writeAll(path, "bytes");
        const DatRename::Result result = DatRename().rename(path, verdict("Game (USA)"));
        EXPECT_EQ(result.renamed, !renamed.isEmpty()) << name;
        EXPECT_EQ(filesIn(dir.path()), QStringList{renamed.isEmpty() ? name : renamed}) << name;
        if (renamed.isEmpty()) {
            EXPECT_EQ(result.lines, QStringList{"Warning: not renamed " + path +
                                                ": its name does not end in .chd, .zip or .7z, so the new name could "
                                                "not say what kind of file it is"});
        }
    }
    EXPECT_EQ(DatRename::fileName(QString(300, 'a'), ".7z"), QString(252, 'a') + ".7z");
}

TEST(DatRename, PlaylistsFollowFromTheFolderUpToTheOneHoldingTheJobsInputs) {
    const struct {
        const char* top;
        QStringList folders;
    } cases[] = {
        {"/c/psx", {"/c/psx/Game/.multidisc", "/c/psx/Game", "/c/psx"}},
        {"/c/psx/Game/.multidisc", {"/c/psx/Game/.multidisc", "/c/psx/Game"}},
        {"", {"/c/psx/Game/.multidisc", "/c/psx/Game"}},
        {"/c", {"/c/psx/Game/.multidisc", "/c/psx/Game", "/c/psx", "/c"}},
        {"/elsewhere", {"/c/psx/Game/.multidisc", "/c/psx/Game"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DatRename::playlistFolders("/c/psx/Game/.multidisc/a.chd", QString::fromLatin1(c.top)), c.folders)
            << c.top;
    EXPECT_EQ(DatRename::playlistFolders("/a.chd", "/"), QStringList{"/"});
    EXPECT_EQ(DatRename::commonFolder({"/c/psx/Game/.multidisc/a.chd", "/c/psx/b.chd", "/c/psx/Other/c.chd"}),
              "/c/psx");
    EXPECT_EQ(DatRename::commonFolder({"/c/psx/a.chd"}), "/c/psx");
    EXPECT_EQ(DatRename::commonFolder({"/c/psx/a.chd", "/c/psx2/b.chd"}), "/c");
    EXPECT_EQ(DatRename::commonFolder({"/a/x.chd", "/b/y.chd"}), "/");
}

// The common layout of a set: Game.m3u above a hidden folder of its discs. Playlists above the job's folder, and
// links to playlists, are as the table says.
TEST(DatRename, PlaylistsInTheFoldersAboveFollowAndALinkedPlaylistStaysALink) {
    QTemporaryDir dir;
    const QString psx = dir.filePath("psx");
    const QString old = psx + "/Game/.multidisc/track.chd";
    writeAll(old, "disc");
    writeAll(psx + "/Game/.multidisc/own.m3u", "track.chd\n");
    writeAll(psx + "/Game/Game.m3u", ".multidisc/track.chd\n");
    writeAll(psx + "/all.m3u", "Game/.multidisc/track.chd\n");
    writeAll(dir.filePath("above.m3u"), "psx/Game/.multidisc/track.chd\n");
    writeAll(dir.filePath("shared/linked.m3u"), "../psx/Game/.multidisc/track.chd\n");
    ASSERT_TRUE(QFile::link(dir.filePath("shared/linked.m3u"), psx + "/Game/linked.m3u"));

    const DatRename::Result result = DatRename(psx).rename(old, verdict("Game (Disc 1)"));
    ASSERT_TRUE(result.renamed);
    EXPECT_EQ(result.lines,
              QStringList({"Renamed: " + old + " → Game (Disc 1).chd",
                           "Updated playlist: " + psx + "/Game/.multidisc/own.m3u",
                           "Updated playlist: " + psx + "/Game/Game.m3u", "Updated playlist: " + psx + "/all.m3u"}));
    EXPECT_EQ(readAll(psx + "/Game/.multidisc/own.m3u"), "Game (Disc 1).chd\n");
    EXPECT_EQ(readAll(psx + "/Game/Game.m3u"), ".multidisc/Game (Disc 1).chd\n");
    EXPECT_EQ(readAll(psx + "/all.m3u"), "Game/.multidisc/Game (Disc 1).chd\n");
    EXPECT_EQ(readAll(dir.filePath("above.m3u")), "psx/Game/.multidisc/track.chd\n") << "above the job's folder";
    // The link's lines are read from the link's folder, where a player opens it; they name no file there.
    EXPECT_TRUE(QFileInfo(psx + "/Game/linked.m3u").isSymLink());

    // A link that names the disc from its own folder is followed, and stays a link.
    writeAll(dir.filePath("shared/linked.m3u"), ".multidisc/Game (Disc 1).chd\n");
    const QString renamedPath = psx + "/Game/.multidisc/Game (Disc 1).chd";
    const DatRename::Result again = DatRename(psx).rename(renamedPath, verdict("Game (Disc 1) (Rev 1)"));
    EXPECT_TRUE(again.lines.contains("Updated playlist: " + psx + "/Game/linked.m3u")) << again.lines.join('\n');
    EXPECT_TRUE(QFileInfo(psx + "/Game/linked.m3u").isSymLink());
    EXPECT_EQ(readAll(dir.filePath("shared/linked.m3u")), ".multidisc/Game (Disc 1) (Rev 1).chd\n");
}

// Killed between a rename and its playlists: the next job's journal check finishes the step.
TEST(DatRename, AStopBetweenARenameAndItsPlaylistsIsFinishedByTheNextJob) {
    QTemporaryDir dir;
    const QString journals = dir.filePath("settings/pending-renames");
    const QString old = dir.filePath("games/.multidisc/track.chd");
    writeAll(old, "disc");
    writeAll(dir.filePath("games/Game.m3u"), "#EXTM3U\n.multidisc/track.chd\n");
    const pid_t child = fork();
    if (child == 0) {
        RenameJournal journal(journals);
        DatRename rename(dir.filePath("games"), &journal);
        rename.afterRename = [] {
            _exit(0);
        };
        rename.rename(old, verdict("Game (Disc 1)"));
        _exit(1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_EQ(readAll(dir.filePath("games/Game.m3u")), "#EXTM3U\n.multidisc/track.chd\n");

    RenameJournal next(journals);
    EXPECT_EQ(next.mend(), QStringList({"Finishing an interrupted rename: " + old + " → Game (Disc 1).chd",
                                        "Updated playlist: " + dir.filePath("games/Game.m3u")}));
    EXPECT_EQ(readAll(dir.filePath("games/Game.m3u")), "#EXTM3U\n.multidisc/Game (Disc 1).chd\n");
    EXPECT_TRUE(QDir(journals).entryList(QDir::Files).isEmpty());
}

// Two jobs renaming the discs of one set at once: each rename lands in the set's playlist.
TEST(DatRename, TwoProcessesRenamingDiscsOfOneSetBothLand) {
    QTemporaryDir dir;
    constexpr int discs = 24;
    QByteArray playlist;
    for (int n = 1; n <= discs; ++n) {
        writeAll(dir.filePath(QStringLiteral("d%1.chd").arg(n)), "disc");
        playlist += QStringLiteral("d%1.chd\n").arg(n).toUtf8();
    }
    writeAll(dir.filePath("Game.m3u"), playlist);
    const auto renameEvery = [&dir](int first) {
        DatRename rename(dir.path());
        for (int n = first; n <= discs; n += 2)
            rename.rename(dir.filePath(QStringLiteral("d%1.chd").arg(n)),
                          verdict(QStringLiteral("Game (Disc %1)").arg(n)));
    };
    const pid_t child = fork();
    if (child == 0) {
        renameEvery(2);
        _exit(0);
    }
    ASSERT_GT(child, 0);
    renameEvery(1);
    int status = 0;
    waitpid(child, &status, 0);
    QByteArray expected;
    for (int n = 1; n <= discs; ++n)
        expected += QStringLiteral("Game (Disc %1).chd\n").arg(n).toUtf8();
    EXPECT_EQ(readAll(dir.filePath("Game.m3u")), expected);
}

} // namespace
