// The terminal commands as Unix users expect them: a shell loop stops at Ctrl-C, a failed write fails the run, paths
// are taken as typed, two processes share a folder by --shard, a dry run writes nothing.
#include "terminal_run.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <signal.h>
#include <unistd.h>

namespace {

// Every file below the folder, relative to it.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // The directory iterator promises no order, so lists taken before and after a run can be
    // compared only once sorted.
    files.sort();
    return files;
}

// Bash ends a script at Ctrl-C only if the command it waits for died of SIGINT itself. A program
// that caught the signal and exited normally, even with 130, would let the loop go on to b.iso.
TEST_F(TerminalRun, CtrlCInAShellLoopStopsTheLoop) {
    const QStringList inputs = {iso("a.iso", 48 * 512, 1), iso("b.iso", 48 * 512, 2), iso("c.iso", 32, 3)};
    QProcess shell;
    prepare(shell, {}, false);
    // With -c, the first argument after the script becomes $0 and the rest become "$@", so the
    // script runs the executable as "$0" and loops over the three images.
    shell.setProgram("bash");
    // Each run in the foreground of a non-interactive shell, as a user's loop in a script is.
    shell.setArguments({"-c",
                        "for f in \"$@\"; do \"$0\" --settings \"$SETTINGS\" create --codec best \"$f\"; done; "
                        "echo loop-finished",
                        TESSALY_EXECUTABLE_PATH, inputs[0], inputs[1], inputs[2]});
    QProcessEnvironment env = shell.processEnvironment();
    env.insert("SETTINGS", settingsFile());
    shell.setProcessEnvironment(env);
    // Its own process group, which Ctrl-C on a terminal signals as a whole.
    shell.setChildProcessModifier([] { ::setpgid(0, 0); });
    // The new group has the shell's process id as its own, so the negated id given to kill below
    // reaches both the shell and the run it is waiting for.
    shell.start();
    ASSERT_TRUE(shell.waitForStarted());
    QByteArray out;
    while (!out.contains("Compressing...") && shell.waitForReadyRead(60000))
        out += shell.readAllStandardOutput();
    ASSERT_TRUE(out.contains("Compressing...")) << out.toStdString();
    ::kill(-pid_t(shell.processId()), SIGINT);
    ASSERT_TRUE(shell.waitForFinished(120000));
    out += shell.readAllStandardOutput();
    // The echo stands after the loop, so its absence shows that the whole script ended and not
    // just one pass of the loop.
    EXPECT_FALSE(out.contains("loop-finished")) << out.toStdString();
    EXPECT_FALSE(out.contains("b.iso")) << "the loop went on: " << out.toStdString();
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// /dev/full accepts being opened but fails each write as a full disk would, while >&- starts the
// program with no standard output at all. Help and version are included because they too must give
// 1 when their text cannot be delivered.
TEST_F(TerminalRun, AFailedWriteToStandardOutputFailsTheRun) {
    const QString input = madeChds().first();
    const struct {
        const char* name;
        QString redirect;
        QStringList arguments;
    } cases[] = {
        {"full disk", ">/dev/full", {"read", input}},
        {"full disk, help", ">/dev/full", {"--help"}},
        {"full disk, json", ">/dev/full", {"read", "--json", input}},
        {"closed", ">&-", {"read", input}},
        {"closed, version", ">&-", {"--version"}},
    };
    for (const auto& c : cases) {
        QProcess shell;
        prepare(shell, {}, false);
        shell.setProgram("bash");
        // Only the redirection becomes part of the script text; the arguments travel through "$@",
        // so the shell does not split or expand the paths.
        shell.setArguments(QStringList{"-c", "\"$0\" \"$@\" " + c.redirect, TESSALY_EXECUTABLE_PATH} + c.arguments);
        shell.start();
        ASSERT_TRUE(shell.waitForFinished(60000)) << c.name;
        EXPECT_EQ(shell.exitCode(), 1) << c.name;
        const QString err = QString::fromUtf8(shell.readAllStandardError());
        EXPECT_TRUE(err.contains("tessaly: cannot write to standard output: ")) << c.name << ": " << err;
    }
}

// The folder name ends in a space and is given relative to src. If the argument were trimmed,
// "discs" would name a folder that does not exist.
TEST_F(TerminalRun, APathIsTakenExactlyAsTyped) {
    iso("discs /a.iso");
    const Outcome done = run({"create", "discs "}, true, path("src"));
    EXPECT_EQ(done.status, 0) << done.out << done.err;
    EXPECT_TRUE(done.lines().contains("Processing: " + path("src/discs /a.iso"))) << done.out;
}

// Of the two images in src, made.iso already has a CHD and fresh.iso has none, so one run shows
// both the skip and the create message. The trash and log options ask for further changes that a
// dry run must hold back.
TEST_F(TerminalRun, ADryRunSaysWhatWouldHappenAndWritesNothing) {
    const QString made = iso("made.iso", 32, 1);
    ASSERT_EQ(run({"create", made}).status, 0);
    const QString fresh = iso("fresh.iso", 32, 2);
    // Taken after the setup, so it includes made.chd and both images; a new log, a new CHD or a
    // source moved away would all change the list compared at the end.
    const QStringList before = filesBelow(path("."));
    const Outcome done = run({"create", "--dry-run", "--trash-sources", "--log", path("src")});
    EXPECT_EQ(done.status, 0) << done.out << done.err;
    EXPECT_TRUE(done.lines().contains("Would create: " + path("out/fresh.chd"))) << done.out;
    EXPECT_TRUE(done.lines().contains("Would skip: " + path("out/made.chd") +
                                      " if it holds this disc (a file of that name exists)"))
        << done.out;
    EXPECT_TRUE(done.lines().contains("Would move to the trash once its CHD is verified: " + fresh)) << done.out;
    EXPECT_TRUE(done.lines().contains("Dry run: nothing was written, moved or renamed.")) << done.out;
    EXPECT_EQ(filesBelow(path(".")), before);
}

// Two processes, one folder, each its share: every disc converted once, none twice. The file system here has unnamed
// temporaries; the README shows the same on one without them.
TEST_F(TerminalRun, TwoShardsConvertOneFolderWithNothingWrittenTwice) {
    // The names d0.chd to d5.chd are added in sorted order, ready to compare with the folder
    // listings below.
    QStringList expected;
    for (int i = 0; i < 6; ++i) {
        iso(QStringLiteral("d%1.iso").arg(i), 32, quint32(i + 1));
        expected << QStringLiteral("d%1.chd").arg(i);
    }
    QProcess first;
    QProcess second;
    // The two processes also cover both spellings of the option, with a space and with an equals
    // sign.
    prepare(first, {"create", "--shard", "1/2", path("src")}, true);
    prepare(second, {"create", "--shard=2/2", path("src")}, true);
    // Both are started before either is waited for, so they can work on the folder at the same
    // time.
    first.start();
    second.start();
    ASSERT_TRUE(first.waitForFinished(120000));
    ASSERT_TRUE(second.waitForFinished(120000));
    const Outcome a = finished(first);
    const Outcome b = finished(second);
    EXPECT_EQ(a.status, 0) << a.out << a.err;
    EXPECT_EQ(b.status, 0) << b.out << b.err;
    const QStringList createdByA = a.lines().filter(QRegularExpression("^Processing: "));
    const QStringList createdByB = b.lines().filter(QRegularExpression("^Processing: "));
    // Six lines in total and none shared, as the loop below checks, mean that each input went to
    // exactly one process. How the six are divided is left open: 3 and 3 passes, and so does 4 and
    // 2.
    EXPECT_EQ(createdByA.size() + createdByB.size(), 6) << a.out << b.out;
    for (const QString& line : createdByA)
        EXPECT_FALSE(createdByB.contains(line)) << line.toStdString();
    // The announced share must equal the work done: with two Processing lines, for example, the
    // line reads "Shard 1/2: 2 of 6 inputs".
    EXPECT_TRUE(a.lines().contains(QStringLiteral("Shard 1/2: %1 of 6 inputs").arg(createdByA.size()))) << a.out;
    EXPECT_EQ(chds(), expected);
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden), expected) << "no temporaries left";
}

// The input image exists, so only the database path is at fault. Empty standard output shows that
// the error comes before any input is announced.
TEST_F(TerminalRun, AMissingDatIsAUsageError) {
    const Outcome done = run({"hash", "--dat", path("nowhere.dat"), iso("a.iso")});
    EXPECT_EQ(done.status, 2) << done.out << done.err;
    EXPECT_TRUE(done.err.contains(path("nowhere.dat"))) << done.err;
    EXPECT_TRUE(done.out.isEmpty()) << done.out;
}

} // namespace
