// A dropped folder's tracks find the sheets that name them however the names were written: in another code page,
// through a link, from another folder.
#include "../../qt_printers.h"
#include "../../test_files.h"
#include "services/inputs/input_collector.h"
#include "services/inputs/sheet_references.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A file whose name may be any bytes.
void writeRaw(const QByteArray& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFile::decodeName(path.left(path.lastIndexOf('/'))));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

// A test folder that is removed by its names' bytes: Qt cannot name a file whose name is not UTF-8.
struct RawTemporaryDir {
    QTemporaryDir dir;
    ~RawTemporaryDir() {
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(dir.path()).constData(), ignored);
    }
};

struct Case {
    const char* name;
    QByteArray sheet; // path below the dropped folder
    QByteArray sheetText;
    QByteArray track; // path below the dropped folder, as the file system holds it
};

const QByteArray cafeUtf8 = "Caf\xC3\xA9 (Track 1).bin";
const QByteArray cafeLatin1 = "Caf\xE9 (Track 1).bin";
const QByteArray gameUtf8 = "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.bin"; // ゲーム
const QByteArray gameShiftJis = "\x83\x51\x81\x5B\x83\x80.bin";

QByteArray cue(const QByteArray& name) {
    return "REM written on Windows\r\nFILE \"" + name +
           "\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n";
}

class SheetNaming : public ::testing::TestWithParam<Case> {};

TEST_P(SheetNaming, TheTrackGivesWayToItsSheet) {
    const Case& c = GetParam();
    RawTemporaryDir raw;
    const QTemporaryDir& dir = raw.dir;
    const QByteArray root = QFile::encodeName(dir.path());
    writeRaw(root + "/" + c.sheet, c.sheetText);
    writeRaw(root + "/" + c.track);
    const CollectedInputs collected = InputCollector::collectNow(ChdOperation::compress, {dir.path()});
    EXPECT_EQ(collected.inputs, QStringList{QFile::decodeName(root + "/" + c.sheet)});
    EXPECT_TRUE(collected.problems.isEmpty()) << collected.problems.size();
}

INSTANTIATE_TEST_SUITE_P(
    Names, SheetNaming,
    ::testing::Values(
        Case{"windows1252_sheet_utf8_name", "Game.cue", cue(cafeLatin1), cafeUtf8},
        Case{"utf8_sheet_latin1_name", "Game.cue", cue(cafeUtf8), cafeLatin1},
        Case{"latin1_sheet_latin1_name", "Game.cue", cue(cafeLatin1), cafeLatin1},
        Case{"shift_jis_sheet_utf8_name", "Game.cue", cue(gameShiftJis), gameUtf8},
        Case{"shift_jis_sheet_shift_jis_name", "Game.cue", cue(gameShiftJis), gameShiftJis},
        Case{"other_letter_case", "Game.cue", cue("GAME.BIN"), "game.bin"},
        Case{"windows_separators", "Game.cue", cue("tracks\\Game (Track 1).bin"), "tracks/Game (Track 1).bin"},
        Case{"from_a_sister_folder", "sheets/Game.cue", cue("../bins/Game.bin"), "bins/Game.bin"},
        Case{"gdi", "disc.gdi", "1\n1 0 4 2352 \"Caf\xE9 (Track 1).bin\" 0\n", cafeUtf8},
        Case{"toc", "disc.toc", "CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"Caf\xE9 (Track 1).bin\"\n", cafeUtf8}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A sheet that is a link is read through it, its names taken from the link's folder, as the engine opens them.
TEST(SheetNaming, ALinkedSheetIsRead) {
    QTemporaryDir dir;
    const QString d = dir.path();
    writeAll(d + "/elsewhere/real.cue", cue("y.bin"));
    writeAll(d + "/drop/y.bin", "x");
    ASSERT_TRUE(QFile::link(d + "/elsewhere/real.cue", d + "/drop/link.cue"));
    EXPECT_EQ(InputCollector::collectNow(ChdOperation::compress, {d + "/drop"}).inputs,
              QStringList{d + "/drop/link.cue"});
}

// The engine is given paths as UTF-8 text: an input whose name is not cannot be handed on, and says so.
TEST(SheetNaming, AnInputWhoseNameIsNotTextIsAFailureThatSaysWhy) {
    RawTemporaryDir raw;
    const QTemporaryDir& dir = raw.dir;
    const QByteArray root = QFile::encodeName(dir.path());
    writeRaw(root + "/Caf\xE9.iso");
    writeRaw(root + "/fine.iso");
    const CollectedInputs collected = InputCollector::collectNow(ChdOperation::compress, {dir.path()});
    EXPECT_EQ(collected.inputs, QStringList{dir.path() + "/fine.iso"});
    ASSERT_EQ(collected.problems.size(), 1);
    EXPECT_TRUE(collected.problems[0].failed);
    EXPECT_EQ(collected.problems[0].reason, "its name is not UTF-8 text, which the job cannot pass on; rename it to "
                                            "take it");
}

// What cannot be read is said: a sheet that cannot be opened, a link to a sheet that leads nowhere.
TEST(SheetNaming, WhatCannotBeReadIsKnown) {
    QTemporaryDir dir;
    const QString d = dir.path();
    writeAll(d + "/good.cue", cue("a.bin"));
    QDir().mkpath(d + "/folder.cue");
    ASSERT_TRUE(QFile::link(d + "/gone.cue", d + "/dangling.cue"));
    SheetReferences sheets;
    sheets.addFolder(d);
    sheets.addFolder(d + "/"); // the same folder: not read again
    EXPECT_EQ(sheets.sheetsNaming(d + "/a.bin"), QStringList{d + "/good.cue"});
    ASSERT_EQ(sheets.unreadable().size(), 1);
    EXPECT_EQ(sheets.unreadable()[0].path, d + "/dangling.cue");
}

// Only what may be a sheet keeps the trash from trusting a folder: an entry of another kind that cannot be read
// (a dead mount beside the discs) does not.
TEST(SheetNaming, OnlyAProblemThatMayHideASheetCounts) {
    const struct {
        ListingProblem problem;
        bool hides;
    } cases[] = {
        {{"/d/discs", "cannot be listed: Permission denied"}, true},
        {{"/d/discs", "was not listed to its end: Input/output error"}, true},
        {{"/d/discs", "2 of its entries cannot be read: Permission denied", true, {"a.bin", "B.CUE"}}, true},
        {{"/d", "1 of its entries cannot be read: Transport endpoint is not connected", true, {"mnt"}}, false},
        {{"/d/dangling.gdi", "the link leads nowhere", false}, true},
        {{"/d/dangling.bin", "the link leads nowhere", false}, false},
        {{"/d/loop", "the link leads to a folder listed already", false}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SheetReferences::mayHideSheets(c.problem), c.hides) << c.problem.path.toStdString();
}

} // namespace
