#include "../../as_nobody.h"
#include "../../line_texts.h"
#include "../../qt_printers.h"
#include "../../test_files.h"
#include "services/collection/source_trash.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Outcome = DesktopTrash::Outcome;

// A trash that only records what it was given.
SourceTrash recordingTrash(QStringList& moved) {
    return SourceTrash([&moved](const QString& path) {
        moved << QFileInfo(path).fileName();
        return Outcome{Outcome::Status::moved, {}, {}};
    });
}

QByteArray cue(const QByteArray& name) {
    return "FILE \"" + name + "\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
}

} // namespace

// Two sheets that share a track file, a sheet with its own files, and a disc whose conversion failed.
TEST(SourceTrash, MovesOnlyWhatNoUnconvertedDiscNeeds) {
    QTemporaryDir dir;
    const QString d = dir.path();
    for (const char* name : {"a.cue", "shared.bin", "b.cue", "c.cue", "c.bin", "c.sbi"})
        writeAll(d + "/" + name, "x");
    QStringList moved;
    SourceTrash trash = recordingTrash(moved);
    trash.verified(d + "/a.cue", {d + "/a.cue", d + "/shared.bin"});
    trash.kept(d + "/b.cue", {d + "/b.cue", d + "/shared.bin"}); // failed: its files stay
    // The same file under a second name is still one file.
    trash.verified(d + "/c.cue", {d + "/c.cue", d + "/./c.bin", d + "/c.bin", d + "/c.sbi"});
    const QStringList lines = lineTexts(trash.run());
    EXPECT_EQ(moved, QStringList({"a.cue", "c.cue", "c.bin", "c.sbi"}));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("Moved to the trash: " + d + "/a.cue, 1 file; kept: shared.bin")) << lines[0];
    EXPECT_EQ(lines[1], "Moved to the trash: " + d + "/c.cue, 3 files");
}

// A sheet that was not converted names a file: it stays. One that was converted does not count.
TEST(SourceTrash, AFileAnotherSheetNamesStays) {
    QTemporaryDir dir;
    const QString d = dir.path();
    writeAll(d + "/a.cue", cue("a.bin") + cue("c.bin"));
    writeAll(d + "/b.cue", cue("a.bin")); // not in the job
    writeAll(d + "/c.cue", cue("c.bin"));
    for (const char* name : {"a.bin", "c.bin"})
        writeAll(d + "/" + name, "x");
    QStringList moved;
    SourceTrash trash = recordingTrash(moved);
    trash.verified(d + "/a.cue", {d + "/a.cue", d + "/a.bin"});
    trash.verified(d + "/c.cue", {d + "/c.cue", d + "/c.bin"});
    const QStringList lines = lineTexts(trash.run());
    EXPECT_EQ(moved, QStringList({"a.cue", "c.cue", "c.bin"}));
    EXPECT_EQ(lines.first(), "Moved to the trash: " + d +
                                 "/a.cue, 1 file; kept: a.bin (another disc that was not "
                                 "converted reads them)");
}

struct ScanCase {
    const char* name;
    // Writes into the folder `d` (which holds discs/a.cue, converted, naming discs/shared.bin and discs/a.bin).
    std::function<void(const QString& d)> write;
    // Tells the trash of more discs of the job.
    std::function<void(const QString& d, SourceTrash& trash)> discs;
    QStringList moved;
    int warnings = 0;
};

class SourceTrashScan : public ::testing::TestWithParam<ScanCase> {};

// Whatever could name the shared track keeps it, and what cannot be read keeps everything. Run as a user that
// permissions bind.
TEST_P(SourceTrashScan, KeepsWhatItCannotProveUnneeded) {
    const ScanCase& c = GetParam();
    QTemporaryDir dir;
    const QString d = dir.path();
    QFile::setPermissions(d,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    writeAll(d + "/discs/a.cue", cue("shared.bin") + cue("a.bin"));
    writeAll(d + "/discs/shared.bin", "x");
    writeAll(d + "/discs/a.bin", "x");
    if (c.write)
        c.write(d);
    const std::optional<QByteArray> out = runAsNobody([&] {
        QStringList moved;
        SourceTrash trash = recordingTrash(moved);
        trash.verified(d + "/discs/a.cue", {d + "/discs/a.cue", d + "/discs/shared.bin", d + "/discs/a.bin"});
        if (c.discs)
            c.discs(d, trash);
        const QStringList lines = lineTexts(trash.run());
        moved.sort();
        return (moved.join(',') + '|' + QString::number(lines.filter("Warning: ").size())).toUtf8();
    });
    QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); // for its removal
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(QString::fromUtf8(*out), c.moved.join(',') + '|' + QString::number(c.warnings));
}

const QStringList all = {"a.bin", "a.cue", "shared.bin"};
const QStringList notShared = {"a.bin", "a.cue"};

INSTANTIATE_TEST_SUITE_P(
    Sheets, SourceTrashScan,
    ::testing::Values(
        ScanCase{"nothing_else_names_it", {}, {}, all},
        ScanCase{"a_converted_sheet_names_it",
                 [](const QString& d) { writeAll(d + "/discs/b.cue", cue("shared.bin")); },
                 [](const QString& d, SourceTrash& trash) {
                     trash.verified(d + "/discs/b.cue", {d + "/discs/b.cue", d + "/discs/shared.bin"});
                 },
                 {"a.bin", "a.cue", "b.cue", "shared.bin"}},
        ScanCase{"windows1252_sheet",
                 [](const QString& d) { writeAll(d + "/discs/b.cue", "REM Caf\xE9\n" + cue("shared.bin")); },
                 {},
                 notShared},
        ScanCase{"shift_jis_sheet",
                 [](const QString& d) {
                     writeAll(d + "/discs/b.cue", "REM \x83\x51\x81\x5B\x83\x80\n" + cue("SHARED.BIN"));
                 },
                 {},
                 notShared},
        ScanCase{"sheet_in_the_folder_above",
                 [](const QString& d) { writeAll(d + "/Game.cue", cue("discs\\shared.bin")); },
                 {},
                 notShared},
        ScanCase{"failed_disc_in_a_sister_folder",
                 [](const QString& d) { writeAll(d + "/other/b.cue", cue("../discs/shared.bin") + "TRACK 02 CDG\n"); },
                 [](const QString& d, SourceTrash& trash) { trash.kept(d + "/other/b.cue", {d + "/other/b.cue"}); },
                 notShared},
        ScanCase{"linked_sheet",
                 [](const QString& d) {
                     writeAll(d + "/elsewhere/real.cue", cue("shared.bin"));
                     QFile::link(d + "/elsewhere/real.cue", d + "/discs/link.cue");
                 },
                 {},
                 notShared},
        ScanCase{"failed_disc_of_its_name", [](const QString& d) { writeAll(d + "/discs/shared.ccd", "[CloneCD]\n"); },
                 [](const QString& d, SourceTrash& trash) {
                     trash.kept(d + "/discs/shared.ccd", {d + "/discs/shared.ccd"});
                 },
                 notShared},
        ScanCase{"unreadable_sheet",
                 [](const QString& d) {
                     writeAll(d + "/discs/b.cue", cue("other.bin"));
                     QFile::setPermissions(d + "/discs/b.cue", QFile::Permissions());
                 },
                 {},
                 {},
                 1},
        ScanCase{"sheet_link_to_nothing",
                 [](const QString& d) { QFile::link(d + "/gone.cue", d + "/discs/b.cue"); },
                 {},
                 {},
                 1},
        ScanCase{"folder_that_cannot_be_listed",
                 [](const QString& d) { QFile::setPermissions(d, QFile::ExeOwner | QFile::ExeOther); },
                 {},
                 {},
                 1}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(SourceTrash, AFileThatCannotBeMovedIsAWarningAndStays) {
    QTemporaryDir dir;
    writeAll(dir.path() + "/a.iso", "x");
    writeAll(dir.path() + "/b.iso", "x");
    writeAll(dir.path() + "/c.iso", "x");
    SourceTrash trash([](const QString& path) {
        if (path.endsWith("a.iso"))
            return Outcome{Outcome::Status::failed, QStringLiteral("Permission denied"), {}};
        return Outcome{Outcome::Status::noTrash, QStringLiteral("no trash can be made on the volume of /mnt"), {}};
    });
    for (const char* name : {"/a.iso", "/b.iso", "/c.iso"})
        trash.verified(dir.path() + name, {dir.path() + name});
    const QStringList lines = lineTexts(trash.run());
    EXPECT_EQ(lines, QStringList({"Warning: " + dir.path() + "/a.iso was not moved to the trash: Permission denied",
                                  "Warning: sources stay where they are: no trash can be made on the volume of /mnt"}))
        << "one warning for every file a missing trash kept";
    EXPECT_TRUE(QFile::exists(dir.path() + "/a.iso"));
}

// The real move follows the desktop's trash rules: the file lands in the trash with its restore information.
TEST(SourceTrash, TheDesktopTrashKeepsTheFile) {
    QTemporaryDir home;
    QDir().mkpath(home.path() + "/data");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data"));
    const QString disc = home.path() + "/discs/a.iso";
    writeAll(disc, "iso bytes");
    SourceTrash trash;
    trash.verified(disc, {disc});
    const QStringList lines = lineTexts(trash.run());
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(lines, QStringList({"Moved to the trash: " + disc + ", 1 file"}));
    EXPECT_FALSE(QFile::exists(disc));
    EXPECT_EQ(readAll(home.path() + "/data/Trash/files/a.iso"), "iso bytes");
    EXPECT_TRUE(QFile::exists(home.path() + "/data/Trash/info/a.iso.trashinfo"));
}
