/*
 * Checks, on real files in temporary folders, how a drop becomes the inputs of a job. Dropped
 * paths are first expanded to files, then normalized for the operation: for compress, a file that
 * belongs to a sheet or disc beside it gives way to that one. Since the answer depends on what
 * lies on disk, each test builds its folder before it asks. Only links, permissions, names and the
 * text of sheets matter, so other files can hold a single byte.
 */
#include "../../as_nobody.h"
#include "../../qt_printers.h"
#include "../../test_files.h"
#include "services/inputs/input_collector.h"
#include "services/inputs/sheet_references.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The tests rely on missing parent folders being made on the way, as for /games/deep/er/b.chd.
void writeFile(const QString& path, const QByteArray& bytes = "x") {
    writeAll(path, bytes);
}

} // namespace

TEST(InputCollection, ExpandsFoldersTrimsAndRemovesDuplicates) {
    QTemporaryDir dir;
    const QString root = dir.path();
    writeFile(root + "/top.chd");
    writeFile(root + "/games/a.chd");
    writeFile(root + "/games/deep/er/b.chd");
    QDir().mkpath(root + "/empty");
    writeFile(root + "/elsewhere/linked.chd");
    ASSERT_TRUE(QFile::link(root + "/elsewhere/linked.chd", root + "/games/link.chd"));
    ASSERT_TRUE(QFile::link(root + "/elsewhere", root + "/games/linkdir"));
    ASSERT_TRUE(QFile::link(root + "/elsewhere/linked.chd", root + "/direct.chd"));

    // The spaces and tab around the first path are trimmed. An item of nothing but white space,
    // U+3000 included, vanishes, and so do the empty folder and the missing file. The file top.chd
    // is dropped twice and listed once.
    const QStringList got = InputCollector::expandInputPaths(
        {"  " + root + "/games/a.chd\t", root + "/games", " \u3000 ", root + "/empty", root + "/missing.chd",
         root + "/direct.chd", root + "/top.chd", root + "/top.chd"});
    // A file inside a dropped folder stays at its first place; links inside folders are neither taken
    // nor followed; a link dropped directly is followed.
    EXPECT_EQ(got, QStringList({root + "/games/a.chd", root + "/games/deep/er/b.chd", root + "/direct.chd",
                                root + "/top.chd"}));
}

// The listing as "nobody" would see it.
QStringList expandAsUnprivileged(const QStringList& paths) {
    // Root may read a folder whatever its mode, so the listing has to run with lesser rights. The
    // result travels as bytes joined by newlines, so a path containing a newline would come back
    // as two.
    const std::optional<QByteArray> out =
        runAsNobody([&paths] { return InputCollector::expandInputPaths(paths).join('\n').toUtf8(); });
    // A failed run must not look like an empty listing, so it returns a text that no expected list
    // contains.
    if (!out)
        return {"child failed"};
    // Splitting an empty string gives one empty element, not an empty list.
    return out->isEmpty() ? QStringList() : QString::fromUtf8(*out).split('\n');
}

TEST(InputCollection, AFolderThatCannotBeReadEndsItsListing) {
    QTemporaryDir dir;
    const QString d = dir.path();
    // QTemporaryDir gives access to its owner alone. Others need read and execute here, or they
    // could not reach anything below.
    QFile::setPermissions(d,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    writeFile(d + "/locked/inner/x.chd");
    writeFile(d + "/after.chd");
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
    for (const char* folder : {"/locked", "/locked/inner"})
        QFile::setPermissions(d + folder, open);
    QFile::setPermissions(d + "/after.chd", QFile::ReadOwner | QFile::ReadOther);
    // Comes after the loop that opened this folder to others. Now /locked can be listed but
    // /locked/inner cannot, so x.chd must stay unseen.
    QFile::setPermissions(d + "/locked/inner", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(expandAsUnprivileged({d + "/locked", d + "/after.chd"}), QStringList{d + "/after.chd"})
        << "the locked folder yields nothing, the next dropped path is still taken";
}

TEST(InputCollection, ReplacesBinsByTheSheetThatNamesThemWhole) {
    QTemporaryDir dir;
    const QString d = dir.path();
    writeFile(d + "/multi/Game (Track 1).bin");
    writeFile(d + "/multi/Game (Track 2).BIN");
    // Both names differ from the files on disk in letter case, and must match all the same.
    writeFile(d + "/multi/GAME.CUE", "FILE \"game (track 1).bin\" BINARY\r\nFILE \"Game (Track 2).bin\" BINARY\r\n");
    writeFile(d + "/gd/track01.bin");
    // Lines end in a bare CR here, and the track name stands unquoted among other fields.
    writeFile(d + "/gd/disc.gdi", "1\r1 0 4 2352 track01.bin 0\r");
    writeFile(d + "/other/game.bin");
    // othergame.bin ends in game.bin, so a search for the bare text would match. The name has to
    // match whole, and game.bin stays an input.
    writeFile(d + "/other/othergame.cue", "FILE \"othergame.bin\" BINARY\n");
    writeFile(d + "/comment/x.bin");
    // The name stands in a remark and behind a Windows folder path, yet x.bin is expected to give
    // way to this sheet.
    writeFile(d + "/comment/x.cue", "REM made from C:\\dumps\\x.bin\n");
    writeFile(d + "/latin/y.bin");
    writeFile(d + "/latin/y.cue", "REM caf\xE9\nFILE \"y.bin\" BINARY\n");
    writeFile(d + "/nosheet/z.bin");
    writeFile(d + "/sub/w.bin");
    // A sheet in a folder below the track does not count, so w.bin stays.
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
    // A sheet takes the place of the first track that names it. Track 1 becomes GAME.CUE, then
    // GAME.CUE itself and Track 2 add nothing new, so nine inputs become seven.
    EXPECT_EQ(InputCollector::normalizeInputsForOperation(ChdOperation::compress, inputs),
              QStringList({d + "/multi/GAME.CUE", d + "/gd/disc.gdi", d + "/other/game.bin", d + "/comment/x.cue",
                           d + "/latin/y.bin", d + "/nosheet/z.bin", d + "/sub/w.bin"}));
    // The other operations get the list back untouched, tracks and sheets alike.
    for (ChdOperation op : {ChdOperation::read, ChdOperation::extract, ChdOperation::hash})
        EXPECT_EQ(InputCollector::normalizeInputsForOperation(op, inputs), inputs);
}

TEST(InputCollection, TheFirstListedOfTwoMatchingSheetsWins) {
    QTemporaryDir dir;
    writeFile(dir.path() + "/t.bin");
    writeFile(dir.path() + "/a.cue", "FILE \"t.bin\" BINARY\n");
    writeFile(dir.path() + "/b.gdi", "1\n1 0 4 2352 t.bin 0\n");
    // The order in which a folder is listed is not fixed, so either sheet may come first. What
    // counts is that normalizing picks the same one.
    const std::optional<QString> sheet = SheetReferences::firstNaming(dir.path() + "/t.bin");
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
    // The sheet names Game.bin but only the .ecm form is on disk, so the match must also work with
    // that ending removed. The next folder has a sheet that names the .ecm file itself.
    writeFile(d + "/ecm/Game.bin.ecm");
    writeFile(d + "/ecmnamed/Game.cue", "FILE \"Game.bin.ecm\" BINARY\n");
    writeFile(d + "/ecmnamed/Game.bin.ecm");
    writeFile(d + "/toc/Game.toc", "TRACK MODE1\nDATAFILE \"Game.img\"\n");
    writeFile(d + "/toc/Game.img");
    writeFile(d + "/alcohol/Game.mds");
    writeFile(d + "/alcohol/Game.mdf");
    // No sheet lies beside this image, so it is an input in its own right, like the .ecm file
    // below.
    writeFile(d + "/disk/hd.img");
    writeFile(d + "/lone/x.bin.ecm");
    // A folder dropped again after a create: each CHD beside its disc is that disc's output.
    writeFile(d + "/again/Game.cue", "FILE \"Game.bin\" BINARY\n");
    writeFile(d + "/again/Game.bin");
    writeFile(d + "/again/Game.chd");
    // Differs from disc.chd in letter case as well as extension, and still counts as its disc.
    writeFile(d + "/again/Disc.ISO");
    writeFile(d + "/again/disc.chd");
    writeFile(d + "/again/Other.chd");
    struct Case {
        QString dropped;
        QStringList inputs;
    };
    // Each row leaves at most one input, so listing order cannot upset the comparison. Game.sub
    // dropped alone gives nothing, though its .CCD was not dropped. Game.chd dropped alone stays,
    // although its sheet lies beside it.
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
        EXPECT_EQ(InputCollector::normalizeInputsForOperation(ChdOperation::compress,
                                                              InputCollector::expandInputPaths({c.dropped})),
                  c.inputs)
            << c.dropped.toStdString();
    // A CHD with no disc of its name beside it is re-encoded.
    QStringList again = InputCollector::normalizeInputsForOperation(ChdOperation::compress,
                                                                    InputCollector::expandInputPaths({d + "/again"}));
    again.sort();
    // Six files leave three inputs: Game.bin and Game.chd give way to Game.cue, and disc.chd to
    // Disc.ISO.
    EXPECT_EQ(again, QStringList({d + "/again/Disc.ISO", d + "/again/Game.cue", d + "/again/Other.chd"}));
}

// Read, Extract and Hash take from a folder only what may hold a CHD: the sources beside the CHDs of a collection
// are not inputs that would each fail. A file dropped by itself is still tried.
TEST(InputCollection, FoldersGiveReadExtractAndHashOnlyTheirCHDsAndArchives) {
    QTemporaryDir dir;
    const QString d = dir.path();
    // All files get the same bytes, so what is taken can only depend on their names.
    for (const char* name :
         {"discs/A.chd", "discs/A.cue", "discs/A.bin", "discs/B.ZIP", "discs/C.7z", "discs/notes.txt", "lone.iso"})
        writeFile(d + "/" + name, "FILE \"A.bin\" BINARY\n");
    for (ChdOperation op : {ChdOperation::read, ChdOperation::extract, ChdOperation::hash}) {
        QStringList inputs = InputCollector::collect(op, {d + "/discs", d + "/lone.iso"}).result();
        // The file dropped by itself comes last, as it was dropped. It is taken off before
        // sorting, which is needed only for the folder's own files.
        EXPECT_EQ(inputs.takeLast(), d + "/lone.iso");
        inputs.sort();
        EXPECT_EQ(inputs, QStringList({d + "/discs/A.chd", d + "/discs/B.ZIP", d + "/discs/C.7z"}));
    }
    QStringList create = InputCollector::collect(ChdOperation::compress, {d + "/discs"}).result();
    create.sort();
    // A.bin and A.chd give way to A.cue. Nothing is filtered by kind for a create, so notes.txt
    // stays.
    EXPECT_EQ(create, QStringList({d + "/discs/A.cue", d + "/discs/B.ZIP", d + "/discs/C.7z", d + "/discs/notes.txt"}))
        << "a create drop keeps its rules";
}
