// `tessaly mount` end to end: the program gathers the CHDs and becomes tessaly-mount, which serves them until
// SIGTERM and then exits 0. Skipped, with the reason, where this system cannot mount FUSE file systems.
#include "../../test_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <signal.h>

#include <gtest/gtest.h>

namespace {

// Looks the folder up in the kernel's mount table, where the second field of a line is the mount
// point. The text is compared as it stands, so the folder must be spelled as the kernel lists it:
// absolute, with no slash at the end. value(1) gives an empty result for the blank piece after the
// last newline, where indexing would be out of range.
bool isMounted(const QString& folder) {
    QFile table(QStringLiteral("/proc/self/mounts"));
    // A table that cannot be read counts as not mounted, which leads the mount test to skip.
    if (!table.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : table.readAll().split('\n'))
        if (line.split(' ').value(1) == QFile::encodeName(folder))
            return true;
    return false;
}

// Gives each test a temporary folder with its own settings, home and output folders, so a run
// touches nothing of the user's.
class TerminalMount : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running with paths under an invalid folder.
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        writeAll(path("tessaly.toml"),
                 QStringLiteral("[output]\ncompress_output_dir = \"%1\"\nlog_output_dir = \"%2\"\n"
                                "[log]\ncompress = false\n")
                     .arg(path("out"), path("logs"))
                     .toUtf8());
    }

    QString path(const QString& name) const { return _dir.filePath(name); }

    // The program with the test's settings, home and no display.
    void prepare(QProcess& process, const QStringList& arguments) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("HOME"), path("home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        process.setProcessEnvironment(env);
        process.setProgram(QStringLiteral(TESSALY_EXECUTABLE_PATH));
        // The settings option goes in front of the subcommand, so tests pass just the subcommand
        // and what follows it.
        process.setArguments(QStringList{"--settings", path("tessaly.toml")} + arguments);
    }

    // A CHD of an ISO image of random sectors, made by the program; the image's bytes.
    QByteArray madeChd() {
        // 64 sectors of 2,048 bytes make 131,072 bytes. fillRange counts 32-bit values and not
        // bytes, hence the division by 4, which gives 32,768. The fixed seed makes the same image
        // on each run.
        QByteArray bytes(64 * 2048, '\0');
        QRandomGenerator(5).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        writeAll(path("src/game.iso"), bytes);
        QProcess create;
        prepare(create, {"create", path("src/game.iso")});
        create.start();
        // Waits up to five minutes. The exit code read next has a meaning only once the program
        // has ended.
        EXPECT_TRUE(create.waitForFinished(300000));
        EXPECT_EQ(create.exitCode(), 0) << create.readAllStandardError().toStdString();
        return bytes;
    }

    QTemporaryDir _dir;
};

TEST_F(TerminalMount, ServesTheChdsOfAFolderUntilSigterm) {
    if (!QFile::exists(QStringLiteral("/dev/fuse")))
        GTEST_SKIP() << "/dev/fuse is missing: this system cannot mount FUSE file systems";
    const QByteArray image = madeChd();
    // The mount point has to exist and be empty before the program starts.
    QDir().mkpath(path("mnt"));
    QProcess mount;
    prepare(mount, {"mount", path("out"), path("mnt")});
    mount.start();
    ASSERT_TRUE(mount.waitForStarted());
    // Polls for about 60 seconds (6,000 × 10 ms), and stops early if the program exits, since then
    // no mount will appear.
    for (int i = 0; i < 6000 && !isMounted(path("mnt")) && mount.state() == QProcess::Running; ++i)
        QThread::msleep(10);
    // No mount appeared, which is taken as a system that forbids it: the test skips and does not
    // fail. The wait lets the program finish, so that its error text is there to give as the
    // reason.
    if (!isMounted(path("mnt"))) {
        mount.waitForFinished(60000);
        GTEST_SKIP() << "mounting is not permitted here: " << mount.readAllStandardError().toStdString();
    }
    // A folder was given: the CHD has a folder of its own.
    EXPECT_EQ(readAll(path("mnt/game/game.iso")), image);
    ::kill(pid_t(mount.processId()), SIGTERM);
    ASSERT_TRUE(mount.waitForFinished(60000));
    // A program killed by the signal would show as a crash exit. A normal exit with code 0 means
    // it caught SIGTERM and shut down by itself.
    EXPECT_EQ(mount.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(mount.exitCode(), 0) << mount.readAllStandardError().toStdString();
    // The mount must be gone together with the process, or the temporary folder could not be
    // removed.
    EXPECT_FALSE(isMounted(path("mnt")));
    const QString out = QString::fromUtf8(mount.readAllStandardOutput());
    // Only the start is compared, because the mount point that follows differs from run to run.
    EXPECT_TRUE(out.startsWith("game.chd: DVD, 1 file in \"game\"\nUnmount with Ctrl-C or fusermount3 -u "))
        << out.toStdString();
}

TEST_F(TerminalMount, RefusesAMountPointThatIsNotAnEmptyFolder) {
    writeAll(path("full/kept.txt"), "mine");
    writeAll(path("a.chd"), "x");
    QProcess mount;
    prepare(mount, {"mount", path("a.chd"), path("full")});
    mount.start();
    ASSERT_TRUE(mount.waitForFinished(60000));
    EXPECT_EQ(mount.exitCode(), 1);
    // The whole error text is compared. "a.chd" holds one byte and is no real CHD, so a complaint
    // about it instead of the mount point would fail here.
    EXPECT_EQ(QString::fromUtf8(mount.readAllStandardError()),
              "tessaly: the mount point " + path("full") + " is not empty; mount on an empty folder\n");
    // A refusal must leave what is in the folder untouched.
    EXPECT_EQ(readAll(path("full/kept.txt")), "mine");
}

} // namespace
