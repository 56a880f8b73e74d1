// The terminal commands end to end: the built program run as a user would, on generated ISO images, with a settings
// file of its own and no display.
#include "terminal_run.h"

#include <QRegularExpression>

#include <map>

#include <signal.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// The steps chain: read, hash and extract all work on the CHDs that create left in out/, so the
// byte comparison of a.iso near the end covers the whole way from image to CHD and back.
TEST_F(TerminalRun, CreateReadHashAndExtractTwoInputsSucceedWithoutADisplay) {
    const Outcome created = run({"create", iso("a.iso", 32, 1), iso("b.iso", 32, 2)});
    EXPECT_EQ(created.status, 0) << created.out << created.err;
    EXPECT_EQ(chds(), QStringList({"a.chd", "b.chd"}));
    EXPECT_TRUE(created.lines().contains("Processing: " + path("src/a.iso"))) << created.out;
    EXPECT_TRUE(created.lines().filter(QRegularExpression("^Progress: ")).isEmpty()) << "not a terminal";
    EXPECT_EQ(created.lines().last(), "Done.");

    const QStringList chdPaths = {path("out/a.chd"), path("out/b.chd")};
    for (const char* command : {"read", "hash"}) {
        const Outcome done = run(QStringList{command} + chdPaths);
        EXPECT_EQ(done.status, 0) << command << done.out << done.err;
        EXPECT_TRUE(done.lines().contains("Processing: " + chdPaths[1])) << done.out;
        EXPECT_EQ(done.lines().last(), "Done.") << command;
        // Hash names its report before its last line.
        EXPECT_EQ(done.lines().filter(QRegularExpression("^Report: ")).size(), QString(command) == "hash" ? 1 : 0)
            << command << done.out;
    }
    // Extracting into a folder of its own keeps the new a.iso apart from src/a.iso; otherwise the
    // comparison below could read one file twice and prove nothing.
    const Outcome extracted = run(QStringList{"extract", "--output-dir", path("mine")} + chdPaths);
    EXPECT_EQ(extracted.status, 0) << extracted.out << extracted.err;
    EXPECT_EQ(readAll(path("mine/a.iso")), readAll(path("src/a.iso"))) << QDir(path("mine")).entryList().join(' ');

    // Checked after all four commands, so a save by any one of them would show here.
    EXPECT_EQ(readAll(settingsFile()), settingsText()) << "the settings are never saved";
    EXPECT_FALSE(QFileInfo::exists(path("config/tessaly/tessaly.toml")));
    EXPECT_FALSE(QFileInfo::exists(path("verified_files.sqlite")))
        << "the database is beside the usual settings file, not beside the one given";
}

// The first create is asserted, since without its CHD the second run would have nothing to skip.
// Status 0 on the second run fixes that a skipped input does not count as a failure.
TEST_F(TerminalRun, CreatingAgainSkipsTheExistingCHDAndSucceeds) {
    const QString input = iso("a.iso");
    ASSERT_EQ(run({"create", input}).status, 0);
    const Outcome again = run({"create", input});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_FALSE(again.lines().filter(QRegularExpression("^Skipped:")).isEmpty()) << again.out;
}

// Bad and good inputs are mixed in both orders. In the read and hash cases the checked good input
// comes after the bad one, so the run must carry on past a failure; in the create case it comes
// first, so an earlier success must not hide the later failure.
TEST_F(TerminalRun, AMissingOrBrokenInputAmongGoodOnesFailsTheRun) {
    const QStringList good = madeChds();
    writeAll(path("src/broken.chd"), QByteArray(4096, 'x'));
    // The sheet itself exists, but the gone.bin it names is never written, so the failure comes
    // from what the input refers to and not from the path on the command line.
    writeAll(path("src/broken.cue"), "FILE \"gone.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    const QString fresh = iso("c.iso");
    const struct {
        QStringList arguments;
        QString goodInput;
        const char* named; // on standard output or error
    } cases[] = {
        {{"read", good[0], path("src/none.chd"), good[1]}, good[1], "none.chd: no such file or folder"},
        {{"hash", path("src/broken.chd"), good[0]}, good[0], "broken.chd"},
        {{"create", "--output-dir", path("again"), fresh, path("src/broken.cue")}, fresh, "broken.cue"},
    };
    for (const auto& c : cases) {
        const Outcome done = run(c.arguments);
        EXPECT_EQ(done.status, 1) << c.arguments.join(' ') << done.out << done.err;
        EXPECT_TRUE((done.out + done.err).contains(QLatin1String(c.named))) << done.out << done.err;
        EXPECT_TRUE(done.lines().contains("Processing: " + c.goodInput)) << "the good inputs still run: " << done.out;
    }
}

// The folder exists and is empty, so the failure comes from finding nothing in it. The status is
// 1, as for a failed input, and not the 2 of a usage error, because the command line itself is
// well formed.
TEST_F(TerminalRun, NoInputFoundFailsTheRun) {
    QDir().mkpath(path("empty"));
    const Outcome done = run({"read", path("empty")});
    EXPECT_EQ(done.status, 1);
    EXPECT_TRUE(done.err.contains(path("empty"))) << done.err;
}

// Status 2 sets a wrong command line apart from a run that failed, which gives 1. Standard output
// must stay empty, so a script that reads it never takes the usage text for results.
TEST_F(TerminalRun, UsageErrorsExitWithTwoAndTheUsageOnTheErrorStream) {
    const struct {
        QStringList arguments;
        const char* named;
    } cases[] = {
        {{"create"}, "create needs at least one PATH"},
        {{"read", "--target", "pc", "x"}, "--target is not for read"},
        {{"burn", "x"}, "'burn'"},
    };
    for (const auto& c : cases) {
        const Outcome done = run(c.arguments);
        EXPECT_EQ(done.status, 2) << c.arguments.join(' ');
        EXPECT_TRUE(done.err.contains(QLatin1String(c.named))) << done.err;
        EXPECT_TRUE(done.err.contains("Usage: tessaly")) << done.err;
        EXPECT_TRUE(done.out.isEmpty()) << done.out;
    }
    // This call brings its own --settings, hence the false. A settings file that is named but
    // absent is an error and does not fall back to defaults.
    const Outcome noFile = run({"--settings", path("nowhere.toml"), "read", "x"}, false);
    EXPECT_EQ(noFile.status, 2);
    EXPECT_TRUE(noFile.err.contains(path("nowhere.toml"))) << noFile.err;

    // A disc database that is not there, or a folder without one.
    QDir().mkpath(path("no-dats"));
    for (const QString& dat : {path("nowhere.dat"), path("no-dats")}) {
        const Outcome noDat = run({"hash", "--dat", dat, "x.chd"});
        EXPECT_EQ(noDat.status, 2) << dat;
        // The match is on the start of the error stream, so the message about the database must
        // come before anything else there, with the path as it was given.
        EXPECT_TRUE(noDat.err.startsWith("tessaly: --dat: " + dat)) << noDat.err;
    }
}

TEST_F(TerminalRun, HelpAndVersionSucceed) {
    const Outcome help = run({"--help"}, false);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: tessaly")) << help.out;
    const Outcome version = run({"--version"}, false);
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(QRegularExpression("^tessaly \\d+\\.\\d+\\.\\d+\\n$").match(version.out).hasMatch()) << version.out;
}

// The missing input sits between two good ones. It must still get a record, with success false,
// and it alone turns the exit status to 1.
TEST_F(TerminalRun, JsonPrintsOneRecordPerInput) {
    const QStringList good = madeChds();
    const QString missing = path("src/none.chd");
    const Outcome done = run({"read", "--json", good[0], missing, good[1]});
    EXPECT_EQ(done.status, 1) << done.err;
    // Keyed by input path, so the comparison at the end does not depend on the order in which the
    // records are printed.
    std::map<QString, bool> success;
    for (const QString& line : done.lines()) {
        // The last argument turns exceptions off: text that is not JSON gives a discarded value,
        // which is not an object, so the assertion below fails and shows the offending line.
        const auto record = nlohmann::json::parse(line.toStdString(), nullptr, false);
        ASSERT_TRUE(record.is_object()) << line;
        ASSERT_TRUE(record.contains("success") && record.contains("input")) << line;
        success[QString::fromStdString(record["input"].get<std::string>())] = record["success"].get<bool>();
    }
    EXPECT_EQ(success, (std::map<QString, bool>{{good[0], true}, {good[1], true}, {missing, false}}));
}

TEST_F(TerminalRun, AnyFileWithAUnitSizeBecomesARawChdThatExtractsBack) {
    // The size is deliberately no multiple of the unit: 195 units of 512 bytes make 99,840, which
    // leaves 161 bytes for a last, partly filled unit. Extraction must return exactly 100,001
    // bytes, so any padding of that unit would break the final comparison.
    QByteArray data(100'001, '\0');
    // A fixed seed gives the same bytes on every run. The division gives 25,000 whole words, or
    // 100,000 bytes, so the fill stays inside the buffer and the last byte remains zero.
    QRandomGenerator(5).fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    writeAll(path("src/data.dat"), data);
    // The same file is tried first without a unit size, to show that raw storage has to be asked
    // for and is not a silent fallback.
    const Outcome refused = run({"create", path("src/data.dat")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.out.contains("give a unit size to store any file as raw data")) << refused.out;

    const Outcome created = run({"create", "--unit-size", "512", path("src/data.dat")});
    ASSERT_EQ(created.status, 0) << created.out << created.err;
    const Outcome read = run({"read", "--json", path("out/data.chd")});
    ASSERT_EQ(read.status, 0) << read.err;
    const auto record = nlohmann::json::parse(read.out.toStdString());
    EXPECT_NE(record["formatted"].get<std::string>().find("Media:        Raw\n"), std::string::npos) << record;
    EXPECT_NE(record["formatted"].get<std::string>().find("Unit size:    512 bytes\n"), std::string::npos) << record;
    EXPECT_EQ(record["metadata"], nlohmann::json::array());
    const Outcome extracted = run({"extract", "--output-dir", path("mine"), path("out/data.chd")});
    EXPECT_EQ(extracted.status, 0) << extracted.out << extracted.err;
    // The extracted file ends in .bin although the source was data.dat; only the bytes come back,
    // not the old suffix.
    EXPECT_EQ(readAll(path("mine/data.bin")), data);
}

TEST_F(TerminalRun, ASignalDuringCreateCancelsAndLeavesNoPartialFile) {
    // A large image and the slowest-sounding codec choice keep the compression busy, so that the
    // signal arrives while a CHD is still being written.
    const QString input = iso("big.iso", 48 * 512, 9);
    const std::pair<int, int> cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& [signalNumber, status] : cases) {
        QProcess process;
        prepare(process, {"create", "--codec", "best", input}, true);
        process.start();
        ASSERT_TRUE(process.waitForStarted());
        QByteArray out;
        // The text is tested before each wait, so the loop stops as soon as compression is
        // announced. The wait also returns false when the process ends or a minute passes without
        // output, and the assertion below then reports what was read.
        while (!out.contains("Compressing...") && process.waitForReadyRead(60000))
            out += process.readAllStandardOutput();
        ASSERT_TRUE(out.contains("Compressing...")) << out.toStdString();
        ::kill(pid_t(process.processId()), signalNumber);
        ASSERT_TRUE(process.waitForFinished(60000));
        Outcome done = finished(process);
        // The loop above has already drained this part from the process, so it is put back in
        // front to make the output whole again.
        done.out.prepend(QString::fromUtf8(out));
        // Ended by the signal itself, as a shell reads it: 128 + the signal.
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << signalNumber << done.err;
        // After a death by signal, Qt on Unix gives the signal's number as the exit code: SIGINT
        // is 2, which makes 130, and SIGTERM is 15, which makes 143.
        EXPECT_EQ(128 + process.exitCode(), status) << signalNumber << done.err;
        // With no lines the index is -1, for which value() returns an empty string, so the check
        // fails normally where last() would be invalid on an empty list.
        EXPECT_EQ(done.lines().value(done.lines().size() - 1), "Cancelled.") << done.out;
        // Hidden files are listed too, so a temporary with a leading dot would be caught.
        EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden), QStringList()) << "nothing half-written";
    }
}

} // namespace
