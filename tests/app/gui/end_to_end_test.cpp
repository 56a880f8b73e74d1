/*
 * Writes small discs to a temporary folder, drops their paths on the operation buttons and checks
 * both the lines shown and the files left on disk. In the fixture, run() performs a whole job and
 * returns its lines, so a test can chain jobs on one screen, each using the files of the one
 * before. Tests that cancel or close drop the paths themselves, because they must act while the
 * job is still working. The settings store is one shared instance, so it is loaded again with
 * fresh folders for each test.
 */
#include "../qt_printers.h"
#include "../test_files.h"
#include "screens/home_screen.h"
#include "screens/tessaly_app.h"
#include "services/lines/line_tone.h"
#include "services/settings/settings_store.h"
#include "widgets/drop_icon_button.h"
#include "widgets/line_colors.h"
#include "widgets/log_view.h"
#include "widgets/modal_alert.h"
#include "widgets/output_display.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

// The real window parts with the real engine: drops go through input collection, the job runner, the
// engine library beside the test executable, and back into the output log.
namespace {

// One frame of CD audio: 588 stereo samples of 4 bytes each.
constexpr int kFrameBytes = 2352;

// An audio disc of `frames` frames: a slow sine with a little noise, so it compresses but not to nothing.
void writeAudioDisc(const QString& folder, const QString& name, int frames) {
    // The bytes may start uninitialised because the loop below writes every sample.
    QByteArray bin(frames * kFrameBytes, Qt::Uninitialized);
    // A fixed seed gives the same bytes in each run. It also means that discs of equal length hold
    // identical audio and differ only in name.
    QRandomGenerator noise(7);
    auto* samples = reinterpret_cast<qint16*>(bin.data());
    // i counts 16-bit values, and the integer division i / 2 gives both channels of a stereo pair
    // the same point on the sine, while the noise is drawn for each value. The peak of 8000 + 63
    // stays well inside the 16-bit range.
    for (qsizetype i = 0; i < bin.size() / 2; ++i)
        samples[i] = qint16(8000 * std::sin(double(i / 2) / 40.0) + int(noise.bounded(64)));
    writeAll(folder + "/" + name + ".bin", bin);
    writeAll(folder + "/" + name + ".cue",
             "FILE \"" + name.toUtf8() + ".bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
}

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The screen is a member and so is already built when this runs. The store must still be
        // loaded before the first job, so that the job uses the temporary folders.
        SettingsStore& store = SettingsStore::instance();
        store.load({_dir.path() + "/exe", _dir.path() + "/appdata", _dir.path() + "/support"});
        // Extracted files go to their own folder because the source disc has the same file names.
        // Created files are not redirected: the tests find them beside their source.
        store.set("output.extract_output_dir", _dir.path() + "/out");
        QDir().mkpath(_dir.path() + "/out");
        _screen.resize(1000, 700);
        _screen.show();
    }

    // Drops the paths on the operation's button and waits for the job to end; returns its lines.
    QStringList run(ChdOperation operation, const QStringList& paths, int timeoutMs = 60000) {
        _screen.dropButton(operation)->dropPaths(paths);
        // The job may not be running yet when dropPaths() returns. Waiting only for the end could
        // therefore succeed at once, before anything has started, and return the lines of an
        // earlier state.
        EXPECT_TRUE(QTest::qWaitFor([&] { return _screen.isRunning(); }, 5000)) << "the job did not start";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !_screen.isRunning(); }, timeoutMs)) << "the job did not end";
        return _screen.lines();
    }

    // Declared before the screen and so destroyed after it: the folder is still there while the
    // screen shuts down.
    QTemporaryDir _dir;
    HomeScreen _screen;
};

} // namespace

TEST_F(EndToEndTest, CreateThenReadHashAndExtractTheDisc) {
    writeAudioDisc(_dir.path(), "Demo Disc", 600);
    const QString bin = _dir.path() + "/Demo Disc.bin";
    const QString chd = _dir.path() + "/Demo Disc.chd";

    // Dropping the track file creates from the sheet that names it.
    QStringList lines = run(ChdOperation::compress, {bin});
    EXPECT_TRUE(lines.first().startsWith("Tessaly ") && lines.first().endsWith(" \u2014 create")) << lines.first();
    EXPECT_TRUE(lines.contains("Processing: " + _dir.path() + "/Demo Disc.cue")) << lines.join('\n');
    EXPECT_EQ(lines.last(), "Done.") << lines.join('\n');
    // The later steps all read this file, so the test stops here if it is absent.
    ASSERT_TRUE(QFile::exists(chd)) << lines.join('\n');
    EXPECT_DOUBLE_EQ(_screen.progress(), 1.0);

    lines = run(ChdOperation::read, {chd});
    EXPECT_EQ(lines.last(), "Done.") << lines.join('\n');
    EXPECT_GT(lines.size(), 4) << "the summary has several lines";

    lines = run(ChdOperation::hash, {chd});
    // Computed by Qt from the source file, independently of the engine. It can be compared with
    // the track's hash because the disc's only track fills the whole file.
    const QString sha1 = QCryptographicHash::hash(readAll(bin), QCryptographicHash::Sha1).toHex();
    EXPECT_TRUE(lines.contains("Track 1 (AUDIO)  SHA1: " + sha1)) << lines.join('\n');
    EXPECT_EQ(lines.last(), "Done.");

    lines = run(ChdOperation::extract, {chd});
    EXPECT_EQ(lines.last(), "Done.") << lines.join('\n');
    EXPECT_TRUE(lines.contains("Output: " + _dir.path() + "/out/Demo Disc.cue")) << lines.join('\n');
    // Closes the circle: create followed by extract must give back the source byte for byte.
    EXPECT_EQ(readAll(_dir.path() + "/out/Demo Disc.bin"), readAll(bin));

    // A second extract must not overwrite: the engine refuses and the job says so.
    lines = run(ChdOperation::extract, {chd});
    EXPECT_EQ(lines.last(), "Completed with errors.") << lines.join('\n');
    EXPECT_TRUE(lines.filter(QRegularExpression("^Error: .*Demo Disc")).size() == 1) << lines.join('\n');
}

// As a new user would: a folder with one good and one broken sheet dropped on Create.
TEST_F(EndToEndTest, AFolderWithABrokenSheetEndsInARedCompletedWithErrors) {
    const QString folder = _dir.path() + "/Success Story";
    writeAudioDisc(folder, "Good Disc", 300);
    // The sheet itself is well formed; it is broken because the file it names is never written.
    writeAll(folder + "/Broken Disc.cue",
             "FILE \"Missing Disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    const QStringList lines = run(ChdOperation::compress, {folder});
    ASSERT_EQ(lines.last(), "Completed with errors.") << lines.join('\n');
    // A failing input must not stop the others: the good disc is still created, and the broken one
    // accounts for exactly one error line.
    EXPECT_TRUE(QFile::exists(folder + "/Good Disc.chd")) << lines.join('\n');
    EXPECT_EQ(lines.filter(QRegularExpression("^Error: ")).size(), 1) << lines.join('\n');

    const OutputLog& log = _screen.outputLog();
    const QPalette palette = _screen.outputDisplay()->lineList()->palette();
    EXPECT_EQ(LineColors::of(lineTone(log.at(log.size() - 1)), palette), QColor(0xFFF44336)) << "red";
    for (qsizetype i = 0; i < log.size(); ++i) {
        if (log.at(i).kind == LogLine::Kind::input) {
            EXPECT_EQ(lineTone(log.at(i)), LineTone::plain)
                << "\"Success\" in the folder's name is not the program's word";
        }
    }
}

// The window gives a folder of discs the lines the terminal gives: dropped again, every disc is skipped and the job's
// summary says so, and the CHDs made the first time are not taken as discs.
TEST_F(EndToEndTest, AFolderDroppedAgainSkipsEachDiscAndSumsUp) {
    const QString folder = _dir.path() + "/Collection";
    for (const char* name : {"One", "Two", "Three"})
        writeAudioDisc(folder, name, 150);
    QStringList lines = run(ChdOperation::compress, {folder});
    ASSERT_EQ(lines.last(), "Done.") << lines.join('\n');
    EXPECT_EQ(lines.filter("Verified: data matches the source").size(), 3) << lines.join('\n');
    EXPECT_TRUE(lines.contains("Summary: 3 inputs: 3 created")) << lines.join('\n');

    lines = run(ChdOperation::compress, {folder});
    ASSERT_EQ(lines.last(), "Done.") << lines.join('\n');
    EXPECT_EQ(lines.filter(QRegularExpression("^Skipped: .* already holds this disc$")).size(), 3) << lines.join('\n');
    // The folder now holds three sheets, three track files and three CHDs, yet still counts as
    // three inputs.
    EXPECT_EQ(lines.filter("Processing: ").size(), 3) << "no CHD is taken as a disc";
    EXPECT_TRUE(lines.contains("Summary: 3 inputs: 0 created, 3 skipped")) << lines.join('\n');
    // With this variable set, a picture of the window is saved for viewing; the outcome of the
    // test does not depend on it.
    const QString gallery = qEnvironmentVariable("TESSALY_GALLERY_DIR");
    if (!gallery.isEmpty())
        _screen.grab().save(gallery + "/collection-again.png");
}

TEST_F(EndToEndTest, CancelStopsACreateAndLeavesNothing) {
    writeAudioDisc(_dir.path(), "Long", 40000); // about 94 MB: long enough to cancel mid-way
    _screen.dropButton(ChdOperation::compress)->dropPaths({_dir.path() + "/Long.cue"});
    // A progress line in last place shows that the engine is at work, so the cancel hits a create
    // that is under way and not the listing of inputs.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !_screen.lines().isEmpty() && _screen.lines().last().startsWith("Progress: "); }, 30000))
        << _screen.lines().join('\n');

    _screen.outputDisplay()->cancelButton()->click();
    // Checked without running the event loop in between: the screen leaves the running state
    // within the click itself, while the worker may still be finishing.
    EXPECT_FALSE(_screen.isRunning());
    EXPECT_EQ(_screen.lines().last(), "Cancelled by user.");
    const QStringList after = _screen.lines();
    QTest::qWait(1000);
    EXPECT_EQ(_screen.lines(), after) << "nothing of the cancelled job arrives later";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Polled because the unfinished output can outlive the click for a moment. Only files
            // are listed, in name order, so the settings folders do not disturb the comparison.
            return QDir(_dir.path()).entryList(QDir::Files) == QStringList({"Long.bin", "Long.cue"});
        },
        5000))
        << QDir(_dir.path()).entryList(QDir::Files).join(", ");
}

TEST(WindowExit, ClosingDuringALongCreateHidesAtOnceAndEndsOnceTheWorkerHasLeft) {
    QTemporaryDir dir;
    SettingsStore::instance().load({dir.path() + "/exe", dir.path() + "/appdata", dir.path() + "/support"});
    writeAudioDisc(dir.path(), "Long", 40000);
    TessalyApp window;
    QSignalSpy readyToExit(&window, &TessalyApp::readyToExit);
    window.show();
    HomeScreen* home = window.homeScreen();
    home->dropButton(ChdOperation::compress)->dropPaths({dir.path() + "/Long.cue"});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !home->lines().isEmpty() && home->lines().last().startsWith("Progress: "); }, 30000))
        << home->lines().join('\n');

    QToolButton* close = nullptr;
    // The button is found by its accessible name, so renaming it there makes the assertion below
    // fail.
    for (QToolButton* button : home->findChildren<QToolButton*>())
        if (button->accessibleName() == "Close")
            close = button;
    ASSERT_NE(close, nullptr);
    // With a job running, the click brings up a question instead of closing the window.
    close->click();
    ModalAlert* alert = ModalAlert::current(&window);
    ASSERT_NE(alert, nullptr);

    // The first turn of the event loop after "Exit" is chosen.
    QElapsedTimer sinceExit;
    qint64 loopReachedMs = -1;
    // Queued before the choice is made, so it fires on the first turn of the loop after choose()
    // returns and measures how long that call held the loop up. The timer it reads is started on
    // the next line, before the loop can run.
    QTimer::singleShot(0, &window, [&] { loopReachedMs = sinceExit.elapsed(); });
    sinceExit.start();
    alert->choose(1);
    EXPECT_FALSE(window.isVisible()) << "the window hides at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return loopReachedMs >= 0; }, 10000)) << "the event loop runs again";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !readyToExit.isEmpty(); }, 10000)) << "the process may end";
    // Taken when the wait above notices the signal, so the figure includes a little polling time.
    const qint64 readyMs = sinceExit.elapsed();
    EXPECT_EQ(readyToExit.count(), 1);
    EXPECT_EQ(home->lines().last(), "Cancelled by user.");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return QDir(dir.path()).entryList(QDir::Files) == QStringList({"Long.bin", "Long.cue"});
        },
        5000))
        << QDir(dir.path()).entryList(QDir::Files).join(", ");
    // The times are only printed. The limits that can fail the test are those of the waits above.
    std::cout << "[ figures  ] close during a create: event loop reached " << loopReachedMs
              << " ms after Exit, ready to exit after " << readyMs << " ms" << std::endl;
}
