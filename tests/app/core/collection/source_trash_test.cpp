#include "../../line_texts.h"
#include "../../qt_printers.h"
#include "../../test_files.h"
#include "services/collection/source_trash.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Two sheets that share a track file, a sheet with its own files, and a disc whose conversion failed.
TEST(SourceTrash, MovesOnlyWhatNoUnconvertedDiscNeeds) {
    QTemporaryDir dir;
    const QString d = dir.path();
    for (const char* name : {"a.cue", "shared.bin", "b.cue", "c.cue", "c.bin", "c.sbi"})
        writeAll(d + "/" + name, "x");
    QStringList moved;
    SourceTrash trash([&moved](const QString& path, QString&) {
        moved << QFileInfo(path).fileName();
        return true;
    });
    trash.verified(d + "/a.cue", {d + "/a.cue", d + "/shared.bin"});
    trash.kept({d + "/b.cue", d + "/shared.bin"}); // failed: its files stay
    // The same file under a second name is still one file.
    trash.verified(d + "/c.cue", {d + "/c.cue", d + "/./c.bin", d + "/c.bin", d + "/c.sbi"});
    const QStringList lines = lineTexts(trash.run());
    EXPECT_EQ(moved, QStringList({"a.cue", "c.cue", "c.bin", "c.sbi"}));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("Moved to the trash: " + d + "/a.cue, 1 file; kept: shared.bin")) << lines[0];
    EXPECT_EQ(lines[1], "Moved to the trash: " + d + "/c.cue, 3 files");
}

// A sheet that failed before the engine listed its files still names them; one that was converted does not count.
TEST(SourceTrash, AFileAnotherSheetNamesStays) {
    QTemporaryDir dir;
    const QString d = dir.path();
    for (const char* name : {"a.cue", "a.bin", "b.cue", "b.bin", "c.cue", "c.bin"})
        writeAll(d + "/" + name, "x");
    QStringList moved;
    SourceTrash trash(
        [&moved](const QString& path, QString&) {
            moved << QFileInfo(path).fileName();
            return true;
        },
        [d](const QString& file) {
            // a.bin is also named by a.cue (converted) and b.cue (not converted), c.bin by c.cue and a.cue
            if (file.endsWith("/a.bin"))
                return QStringList({d + "/a.cue", d + "/b.cue"});
            if (file.endsWith("/c.bin"))
                return QStringList({d + "/c.cue", d + "/a.cue"});
            return QStringList();
        });
    trash.verified(d + "/a.cue", {d + "/a.cue", d + "/a.bin"});
    trash.verified(d + "/c.cue", {d + "/c.cue", d + "/c.bin"});
    const QStringList lines = lineTexts(trash.run());
    EXPECT_EQ(moved, QStringList({"a.cue", "c.cue", "c.bin"}));
    EXPECT_EQ(lines.first(), "Moved to the trash: " + d +
                                 "/a.cue, 1 file; kept: a.bin (another disc that was not "
                                 "converted reads them)");
}

TEST(SourceTrash, AFileThatCannotBeMovedIsAWarningAndStays) {
    QTemporaryDir dir;
    writeAll(dir.path() + "/a.iso", "x");
    SourceTrash trash([](const QString&, QString& error) {
        error = QStringLiteral("no trash on this volume");
        return false;
    });
    trash.verified(dir.path() + "/a.iso", {dir.path() + "/a.iso"});
    const QStringList lines = lineTexts(trash.run());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], "Warning: " + dir.path() + "/a.iso was not moved to the trash: no trash on this volume");
    EXPECT_TRUE(QFile::exists(dir.path() + "/a.iso"));
}

// The real move follows the desktop's trash rules: the file lands in the trash with its restore information.
TEST(SourceTrash, TheDesktopTrashKeepsTheFile) {
    QTemporaryDir home;
    // The desktop's data folder is there on a desktop; without it the trash would be sought elsewhere.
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
