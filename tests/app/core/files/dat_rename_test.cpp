// Renaming verified CHDs to their DAT names: safe names, never over another file, playlists kept pointing at them.
#include "services/files/dat_rename.h"

#include "../../qt_printers.h"
#include "../../test_files.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The defaults describe a verified disc with a single track; tests vary the entry name and the
// outcome.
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

// Includes hidden files, so that temporary files left by a rename or a playlist update show up,
// and sorts by name to allow a direct comparison.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

TEST(DatRename, MakesDatNamesSafeFileNames) {
    // Characters that Windows forbids become underscores, control characters are dropped, and
    // blanks at both ends and dots at the end are trimmed. A device name gets an underscore in
    // front, whatever its case and also before an extension, so "nul.txt" is changed, but "COM10",
    // "COM0" and "Console" are not device names. An empty result means that no usable name is
    // left.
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
    // The limit counts UTF-8 bytes including ".chd", which leaves 251 for the stem: 125 characters
    // of 2 bytes, 83 of 3 or 62 of 4. The added underscore counts too, so "_CON." leaves room for
    // 246 more. In the case with ". b" the cut falls just after the dot, and the dot is then
    // trimmed, leaving 250.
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
        // A cut through a surrogate pair would leave half a character, which does not survive the
        // way to UTF-8 and back.
        EXPECT_EQ(QString::fromUtf8(made.toUtf8()), made);
    }
}

// The parameter picks how the rename avoids replacing a file. Both ways have to give the same
// results, so the tests taking it run once for each.
class DatRenameMethods : public ::testing::TestWithParam<tessaly::NoReplaceMethod> {};

TEST_P(DatRenameMethods, RenamesAndPointsThePlaylistsOfTheFolderAtTheNewName) {
    QTemporaryDir dir;
    const QString old = dir.filePath("track.chd");
    writeAll(old, "chd bytes");
    // The lines name the same file in several ways: with blanks around it, with "./", through
    // "sub/..", by absolute path and with a backslash. Only the file name in them may change;
    // blanks, prefixes and the mixed line ends stay. The comment line and "track.chd.bak" must be
    // left as they are.
    writeAll(dir.filePath("set.m3u"), "#EXTM3U\r\n  track.chd \r\n./track.chd\nsub/../track.chd\n" +
                                          dir.filePath("track.chd").toUtf8() +
                                          "\n#track.chd\ntrack.chd.bak\nother.chd\n.\\track.chd\n");
    // "TRACK.chd" differs in case and so is not taken for the renamed file.
    const QByteArray unrelated = "other.chd\nTRACK.chd\n";
    writeAll(dir.filePath("other.m3u"), unrelated);
    writeAll(dir.filePath("notes.txt"), "track.chd\n");

    const DatRename::Result result = DatRename(GetParam()).rename(old, verdict("Game: The \"Disc\" (USA)"));
    const QString renamed = dir.filePath("Game_ The _Disc_ (USA).chd");
    EXPECT_TRUE(result.renamed);
    EXPECT_EQ(result.path, renamed);
    // The first line gives the old path in full but only the name of the new one. other.m3u is not
    // listed, since nothing in it changed.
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
    // Exactly the four files: no temporary file remains from the rename or from rewriting the
    // playlist.
    EXPECT_EQ(filesIn(dir.path()), QStringList({"Game_ The _Disc_ (USA).chd", "notes.txt", "other.m3u", "set.m3u"}));
}

TEST_P(DatRenameMethods, NeverReplacesAnotherFile) {
    QTemporaryDir dir;
    const QString old = dir.filePath("track.chd");
    const QString taken = dir.filePath("Game (USA).chd");
    writeAll(old, "this disc");
    writeAll(taken, "another disc");
    writeAll(dir.filePath("set.m3u"), "track.chd\n");

    const DatRename::Result result = DatRename(GetParam()).rename(old, verdict("Game (USA)"));
    EXPECT_FALSE(result.renamed);
    // After a refusal the path is still the old one, so a caller can go on using it.
    EXPECT_EQ(result.path, old);
    EXPECT_EQ(result.lines,
              QStringList({"Warning: not renamed " + old + " to " + taken + ": a file of that name exists"}));
    EXPECT_EQ(readAll(old), "this disc");
    EXPECT_EQ(readAll(taken), "another disc");
    // The playlist must stay as it was too; pointing it at the taken name would make it play the
    // other disc.
    EXPECT_EQ(readAll(dir.filePath("set.m3u")), "track.chd\n");
}

INSTANTIATE_TEST_SUITE_P(Both, DatRenameMethods,
                         ::testing::Values(tessaly::NoReplaceMethod::renameFlag,
                                           tessaly::NoReplaceMethod::linkThenUnlink));

TEST(DatRename, LeavesTheNamedTheUnverifiedAndTheUnnameableAlone) {
    QTemporaryDir dir;
    const QString named = dir.filePath("Game (USA).chd");
    const QString other = dir.filePath("track.chd");
    writeAll(named, "a");
    writeAll(other, "b");
    writeAll(dir.filePath("set.m3u"), "Game (USA).chd\ntrack.chd\n");

    // The file already has the name it would get, so there is nothing to do and nothing to report.
    const DatRename::Result already = DatRename().rename(named, verdict("Game (USA)"));
    EXPECT_FALSE(already.renamed);
    EXPECT_EQ(already.path, named);
    EXPECT_TRUE(already.lines.isEmpty());

    // Without a verified outcome the entry name is not used, and no line is written about it.
    for (const DatVerdict::Outcome outcome : {DatVerdict::Outcome::Mismatch, DatVerdict::Outcome::NoMatch}) {
        const DatRename::Result unverified = DatRename().rename(other, verdict("Elsewhere", outcome));
        EXPECT_FALSE(unverified.renamed);
        EXPECT_EQ(unverified.path, other);
        EXPECT_TRUE(unverified.lines.isEmpty());
    }

    // Trimming the dots from "..." leaves nothing. Unlike the cases above, this one gives a
    // warning, because the disc was verified.
    const DatRename::Result unnameable = DatRename().rename(other, verdict("..."));
    EXPECT_FALSE(unnameable.renamed);
    EXPECT_EQ(unnameable.lines,
              QStringList({"Warning: not renamed " + other + ": the DAT name \"...\" leaves no usable file name"}));

    const DatRename::Result missing = DatRename().rename(dir.filePath("gone.chd"), verdict("Gone"));
    EXPECT_FALSE(missing.renamed);
    ASSERT_EQ(missing.lines.size(), 1);
    // Only the start is compared, as the reason after the colon may differ between systems.
    EXPECT_TRUE(missing.lines[0].startsWith("Warning: could not rename " + dir.filePath("gone.chd") + " to " +
                                            dir.filePath("Gone.chd") + ": "))
        << missing.lines[0];

    // Checked after all the attempts: none of them moved a file or touched the playlist.
    EXPECT_EQ(filesIn(dir.path()), QStringList({"Game (USA).chd", "set.m3u", "track.chd"}));
    EXPECT_EQ(readAll(dir.filePath("set.m3u")), "Game (USA).chd\ntrack.chd\n");
}

} // namespace
