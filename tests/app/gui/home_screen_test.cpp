#include "../qt_printers.h"
#include "../test_files.h"
#include "screens/home_screen.h"
#include "services/settings_manager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

// Reaches the screen's private rules.
struct HomeScreenTestAccess {
    static QStringList expand(const QStringList& paths) { return HomeScreen::_expandInputPaths(paths); }
    static QStringList normalize(ChdOperation op, const QStringList& paths) {
        return HomeScreen::_normalizeInputsForOperation(op, paths);
    }
    static std::optional<QString> sheetFor(const QString& bin) { return HomeScreen::_findReferencingSheet(bin); }
    static JobOptions options(ChdOperation op, const SettingsManager& s) { return HomeScreen::_buildJobOptions(op, s); }
    static qint64 integer(const QString& text) { return HomeScreen::_parseIntegerSetting(text); }
    static std::optional<double> percent(const QString& line) { return HomeScreen::_progressPercent(line); }
    static void upsert(HomeScreen& screen, const QString& line) { screen._upsertProgressLine(line); }
    static void finalize(HomeScreen& screen) { screen._finalizeLastProgressTo100(); }
    static QStringList& lines(HomeScreen& screen) { return screen._lines; }
};
using Access = HomeScreenTestAccess;

namespace {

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

    const QStringList got =
        Access::expand({"  " + root + "/games/a.chd\t", root + "/games", " \u3000 ", root + "/empty",
                        root + "/missing.chd", root + "/direct.chd", root + "/top.chd", root + "/top.chd"});
    // A file inside a dropped folder stays at its first place; links inside folders are neither taken
    // nor followed; a link dropped directly is followed.
    EXPECT_EQ(got, QStringList({root + "/games/a.chd", root + "/games/deep/er/b.chd", root + "/direct.chd",
                                root + "/top.chd"}));
}

// Folder permissions do not bind root, so as root the listing runs in a child process as "nobody".
QStringList expandAsUnprivileged(const QStringList& paths) {
    if (geteuid() != 0)
        return Access::expand(paths);
    int fds[2];
    if (pipe(fds) != 0)
        return {"pipe failed"};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        const QByteArray out = Access::expand(paths).join('\n').toUtf8();
        const bool written = write(fds[1], out.constData(), size_t(out.size())) == out.size();
        _exit(written ? 0 : 3);
    }
    close(fds[1]);
    QByteArray out;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, n);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {"child failed"};
    return out.isEmpty() ? QStringList() : QString::fromUtf8(out).split('\n');
}

TEST(InputCollection, AFolderThatCannotBeReadEndsItsListing) {
    QTemporaryDir dir;
    const QString d = dir.path();
    QFile::setPermissions(d,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    writeFile(d + "/locked/inner/x.chd");
    writeFile(d + "/after.chd");
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
    for (const char* folder : {"/locked", "/locked/inner"})
        QFile::setPermissions(d + folder, open);
    QFile::setPermissions(d + "/after.chd", QFile::ReadOwner | QFile::ReadOther);
    QFile::setPermissions(d + "/locked/inner", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(expandAsUnprivileged({d + "/locked", d + "/after.chd"}), QStringList{d + "/after.chd"})
        << "the locked folder yields nothing, the next dropped path is still taken";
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
    writeFile(d + "/latin/y.cue", "REM caf\xE9\nFILE \"y.bin\" BINARY\n");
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
    EXPECT_EQ(Access::normalize(ChdOperation::compress, inputs),
              QStringList({d + "/multi/GAME.CUE", d + "/gd/disc.gdi", d + "/other/game.bin", d + "/comment/x.cue",
                           d + "/latin/y.bin", d + "/nosheet/z.bin", d + "/sub/w.bin"}));
    for (ChdOperation op : {ChdOperation::read, ChdOperation::extract, ChdOperation::hash})
        EXPECT_EQ(Access::normalize(op, inputs), inputs);
}

TEST(InputCollection, TheFirstListedOfTwoMatchingSheetsWins) {
    QTemporaryDir dir;
    writeFile(dir.path() + "/t.bin");
    writeFile(dir.path() + "/a.cue", "FILE \"t.bin\" BINARY\n");
    writeFile(dir.path() + "/b.gdi", "1\n1 0 4 2352 t.bin 0\n");
    const std::optional<QString> sheet = Access::sheetFor(dir.path() + "/t.bin");
    ASSERT_TRUE(sheet.has_value());
    EXPECT_TRUE(*sheet == dir.path() + "/a.cue" || *sheet == dir.path() + "/b.gdi");
    EXPECT_EQ(Access::normalize(ChdOperation::compress, {dir.path() + "/t.bin"}), QStringList{*sheet});
}

TEST(JobOptions, IntegerSettingsParseLikeTheUsualSyntax) {
    const std::pair<const char*, qint64> cases[] = {
        {"0", 0},
        {"19584", 19584},
        {"  42 ", 42},
        {"+7", 7},
        {"-5", -5},
        {"0x4C80", 19584},
        {"0XfF", 255},
        {"-0x10", -16},
        {"four", 0},
        {"", 0},
        {"1 2", 0},
        {"0x", 0},
        {"12abc", 0},
        {"2147483647", 2147483647},
        {"2147483648", 0},
        {"-2147483648", -2147483648LL},
        {"99999999999999999999", 0},
        {"4.0", 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Access::integer(text), expected) << text;
}

TEST(JobOptions, AreBuiltPerOperationFromTheStore) {
    QTemporaryDir dir;
    SettingsManager& store = SettingsManager::instance();
    store.load({dir.path() + "/exe", dir.path(), dir.path() + "/support"});
    const qint64 chdman = 0, catalog = 2;

    EXPECT_TRUE(Access::options(ChdOperation::read, store).empty());
    EXPECT_EQ(Access::options(ChdOperation::hash, store), (JobOptions{{"algorithms", QStringList{"sha1"}}}));
    EXPECT_EQ(Access::options(ChdOperation::extract, store), (JobOptions{{"split_bin", true}, {"cue_style", chdman}}));
    EXPECT_EQ(Access::options(ChdOperation::compress, store),
              (JobOptions{{"codec", QString("best")}, {"split_bin", true}, {"cue_style", chdman}}));

    store.set("output.compress_output_dir", "  ");
    store.set("output.extract_output_dir", "/out");
    store.set("extract.cue_style", "redump_catalog");
    store.set("extract.split_bin", false);
    store.set("compress.comp_codec", "chdman");
    store.set("compress.hunk_size", "0x4C80");
    store.set("compress.unit_size", "-2448");
    store.set("compress.threads", "4");
    store.setList({});
    EXPECT_EQ(Access::options(ChdOperation::hash, store), (JobOptions{{"algorithms", QStringList{}}}));
    EXPECT_EQ(Access::options(ChdOperation::extract, store),
              (JobOptions{{"output_dir", QString("/out")}, {"split_bin", false}, {"cue_style", catalog}}));
    EXPECT_EQ(Access::options(ChdOperation::compress, store), (JobOptions{{"output_path", QString("  ")},
                                                                          {"codec", QString("chdman")},
                                                                          {"split_bin", false},
                                                                          {"cue_style", catalog},
                                                                          {"hunk_size", qint64(19584)},
                                                                          {"threads", qint64(4)}}));

    const std::tuple<const char*, const char*, const char*, std::optional<QString>> codecs[] = {
        {"weird", "auto", "", "auto"},
        {"best", "custom", "zstd,flac", "zstd,flac"},
        {"chdman", "custom", "", std::nullopt},
        {"best", "Custom", "zstd", "best"},
    };
    for (const auto& [comp, lite, list, expected] : codecs) {
        store.set("compress.comp_codec", QString(comp));
        store.set("compress.lite_codec", QString(lite));
        store.set("compress.lite_codec_list", QString(list));
        const JobOptions options = Access::options(ChdOperation::compress, store);
        const auto codec = options.find("codec");
        EXPECT_EQ(codec == options.end() ? std::nullopt : std::optional(std::get<QString>(codec->second)), expected)
            << comp << "/" << lite;
    }
}

TEST(OutputLog, ProgressLinesCollapseAndFinalize) {
    HomeScreen screen;
    QStringList& lines = Access::lines(screen);
    struct Step {
        const char* action; // "upsert", "append", "finalize"
        const char* line;
        QStringList expected;
    };
    const Step steps[] = {
        {"upsert", "Progress: 10.0%  File 1/3", {"Progress: 10.0%  File 1/3"}},
        {"upsert", "Progress: 37.5%  File 1/3", {"Progress: 37.5%  File 1/3"}},
        {"finalize", "", {"Progress: 100.0%  File 1/3"}},
        {"append", "Processing: b", {"Progress: 100.0%  File 1/3", "Processing: b"}},
        {"upsert",
         "Progress: 101.0%  File 2/3",
         {"Progress: 100.0%  File 1/3", "Processing: b", "Progress: 101.0%  File 2/3"}},
        {"finalize", "", {"Progress: 100.0%  File 1/3", "Processing: b", "Progress: 101.0%  File 2/3"}},
        {"append",
         "Progress: x%",
         {"Progress: 100.0%  File 1/3", "Processing: b", "Progress: 101.0%  File 2/3", "Progress: x%"}},
        {"finalize", "", {"Progress: 100.0%  File 1/3", "Processing: b", "Progress: 101.0%  File 2/3", "Progress: x%"}},
    };
    for (const Step& step : steps) {
        const QString action(step.action);
        if (action == "upsert")
            Access::upsert(screen, step.line);
        else if (action == "append")
            lines.append(step.line);
        else
            Access::finalize(screen);
        EXPECT_EQ(lines, step.expected) << step.action << " " << step.line;
    }
}

TEST(OutputLog, ReadsThePercentOfAProgressLine) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"Progress: 6.3%  File 1/2", 6.3}, {"Progress:12%", std::nullopt},   {"Progress:  7%", 7.0},
        {"progress: 5%", std::nullopt},    {"Progress: abc%", std::nullopt}, {"x Progress: 5%", std::nullopt},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(Access::percent(line), expected) << line;
}

TEST(HomeLayout, ButtonsAreAQuarterOfTheWidthWithinBounds) {
    const std::pair<double, double> cases[] = {{400, 120}, {482, 120}, {800, 199.5}, {1920, 479.5}, {2400, 480}};
    for (const auto& [width, size] : cases)
        EXPECT_DOUBLE_EQ(HomeScreen::buttonSizeFor(width), size) << width;
}
