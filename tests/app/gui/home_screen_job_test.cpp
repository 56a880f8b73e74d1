/*
 * Checks how the home screen starts, refuses, cancels and logs jobs, using an engine whose
 * behaviour is spelled out in the names of the input files. input() creates such a file, drop()
 * hands paths to an operation's button, and waitUntil() runs the event loop until the screen
 * reaches a given state. Results arrive through that loop, so a test waits after a drop before it
 * reads the lines, the log file or the buttons.
 */
#include "../qt_printers.h"
#include "../test_files.h"
#include "screens/home_screen.h"
#include "services/jobs/job_runner.h"
#include "services/settings/settings_store.h"
#include "widgets/drop_icon_button.h"
#include "widgets/modal_alert.h"
#include "widgets/output_display.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The stand-in engine runs the steps named after the last "|" of each input path: the file
// "<dir>/|slow" blocks until cancelled, "<dir>/|text:{...}" returns that record.
class HomeScreenJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        SettingsStore::instance().load({_dir.path() + "/exe", _dir.path() + "/appdata", _dir.path() + "/support"});
        // Built here and not as a plain member, so that the settings are loaded before the screen
        // exists.
        _screen = std::make_unique<HomeScreen>(std::make_unique<JobRunner>(TESSALY_DOUBLE_PATH, MillisecondClock()));
        _screen->resize(900, 700);
        _screen->show();
    }

    // The file stays empty, as its name carries the steps, but it must exist: a path to nothing is
    // no input. The steps become part of a file name, so they must not contain a slash.
    QString input(const QString& steps) {
        const QString path = _dir.path() + "/|" + steps;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    void drop(ChdOperation operation, const QStringList& paths) { _screen->dropButton(operation)->dropPaths(paths); }

    bool waitUntil(const std::function<bool()>& condition, int ms = 5000) { return QTest::qWaitFor(condition, ms); }
    // The emptiness check comes first because last() must not be called on an empty list.
    bool lastLineIs(const QString& line) const {
        return !_screen->lines().isEmpty() && _screen->lines().last() == line;
    }

    QTemporaryDir _dir;
    std::unique_ptr<HomeScreen> _screen;
};

} // namespace

TEST_F(HomeScreenJobTest, AJobFillsTheLogAndItsFile) {
    const QString ok = input("text:{\"success\":true,\"formatted\":\"Version: 5\"}");
    drop(ChdOperation::read, {ok});
    // Not running is also true before the job begins, so the last line has to be checked as well.
    ASSERT_TRUE(waitUntil([&] { return !_screen->isRunning() && lastLineIs("Done."); }));
    QStringList shown = _screen->lines();
    ASSERT_EQ(shown.size(), 5) << shown.join('\n').toStdString();
    // Takes out the line with the changing file name, which leaves four lines that can be compared
    // exactly.
    EXPECT_TRUE(shown.takeAt(3).startsWith("Log: ")) << "the saved job log is named before the end";
    EXPECT_EQ(shown, QStringList({"Tessaly double-1 \u2014 read", "Processing: " + ok, "Version: 5", "Done."}));
    EXPECT_DOUBLE_EQ(_screen->progress(), 1.0);

    ASSERT_TRUE(_screen->logFile().has_value());
    const QString log = *_screen->logFile();
    EXPECT_TRUE(log.startsWith(QDir::tempPath() + "/tessaly_output_") && log.endsWith(".txt"));
    // The file may be written a little after the line is shown, so its end is awaited before the
    // whole content is compared.
    EXPECT_TRUE(waitUntil([&] { return readAll(log).endsWith("Done.\n"); }));
    EXPECT_EQ(readAll(log), (_screen->lines().join('\n') + '\n').toUtf8());

    // A drop that yields nothing adds a line below and leaves the log file alone.
    drop(ChdOperation::hash, {_dir.path() + "/missing.chd", "   "});
    ASSERT_TRUE(waitUntil([&] { return lastLineIs("No input files."); }));
    // The five lines of the finished job stay and one is added, so a drop without inputs does not
    // clear the log.
    EXPECT_EQ(_screen->lines().size(), 6);
    EXPECT_EQ(_screen->logFile(), log);
    EXPECT_FALSE(readAll(log).contains("No input files."));

    // The next job starts a new file and removes the old one.
    drop(ChdOperation::read, {ok});
    // The last line is still "No input files." when this wait begins, so the earlier job's "Done."
    // cannot satisfy it.
    ASSERT_TRUE(waitUntil([&] { return !_screen->isRunning() && lastLineIs("Done."); }));
    EXPECT_NE(_screen->logFile(), log);
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(log); }));
}

TEST_F(HomeScreenJobTest, ASecondDropWhileTheFirstIsListedIsRefused) {
    const QString first = input("text:{\"success\":true,\"formatted\":\"first\"}");
    const QString second = input("text:{\"success\":true,\"formatted\":\"second\"}");
    drop(ChdOperation::read, {first});
    // The drop went to the read button, but hash is asked: listing inputs for one operation blocks
    // the others too.
    EXPECT_TRUE(_screen->dropButton(ChdOperation::hash)->isBusy()) << "busy while the inputs are listed";
    drop(ChdOperation::read, {second});
    ASSERT_TRUE(waitUntil([&] { return !_screen->isRunning() && lastLineIs("Done."); }));
    // Gives a second job that was wrongly accepted time to show its line.
    QTest::qWait(200);
    EXPECT_TRUE(_screen->lines().contains("first")) << _screen->lines().join('\n').toStdString();
    EXPECT_FALSE(_screen->lines().contains("second"));
    EXPECT_FALSE(_screen->dropButton(ChdOperation::read)->isBusy());
}

TEST_F(HomeScreenJobTest, CancelEndsTheJobWithOneLine) {
    const QString slow = input("log:working|slow");
    drop(ChdOperation::compress, {slow});
    // The first step logs this line and the second blocks, so once it appears the job stays
    // running until it is cancelled.
    ASSERT_TRUE(waitUntil([&] { return _screen->lines().contains("working"); }));
    ASSERT_TRUE(_screen->isRunning());

    // While the job runs, the buttons take no drops.
    const QStringList before = _screen->lines();
    drop(ChdOperation::read, {input("text:{\"success\":true}")});
    QTest::qWait(200);
    EXPECT_EQ(_screen->lines(), before);

    _screen->outputDisplay()->cancelButton()->click();
    EXPECT_FALSE(_screen->isRunning());
    EXPECT_TRUE(lastLineIs("Cancelled by user."));
    const QStringList after = _screen->lines();
    QTest::qWait(300);
    EXPECT_EQ(_screen->lines(), after) << "nothing of the cancelled job arrives later";
    // The cancellation must reach the file too, directly after the last line of the job.
    EXPECT_TRUE(waitUntil([&] { return readAll(*_screen->logFile()).endsWith("working\nCancelled by user.\n"); }));
}

TEST_F(HomeScreenJobTest, TheExitQuestionGoesOnlyOneWay) {
    QSignalSpy exits(_screen.get(), &HomeScreen::exitRequested);
    // Empty means that no answer has come yet, which keeps a callback that never ran apart from
    // one that said no.
    std::optional<bool> decision;
    auto close = [&] {
        // Cleared for each question, so an answer left from the previous one cannot pass for the
        // new one.
        decision.reset();
        _screen->requestClose([&](bool yes) { decision = yes; });
    };

    close();
    EXPECT_EQ(decision, true) << "nothing runs: no question";
    EXPECT_EQ(ModalAlert::current(_screen->window()), nullptr);

    const QString slow = input("slow");
    drop(ChdOperation::hash, {slow});
    ASSERT_TRUE(waitUntil([&] { return lastLineIs("Hashing..."); }));
    using Answer = std::function<void(ModalAlert*)>;
    // Three ways to decline, which must all give the same result: the callback receives false, the
    // job keeps running and no line is added.
    const std::pair<const char*, Answer> refusals[] = {
        {"Stay",
         [](ModalAlert* alert) {
             alert->choose(0);
         }},
        {"Escape",
         [](ModalAlert* alert) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(alert, &escape);
         }},
        {"click outside",
         [](ModalAlert* alert) {
             QTest::mouseClick(alert, Qt::LeftButton, {}, QPoint(2, 2));
         }},
    };
    for (const auto& [name, answer] : refusals) {
        close();
        ModalAlert* alert = ModalAlert::current(_screen->window());
        ASSERT_NE(alert, nullptr) << name;
        answer(alert);
        // Compared with false and not just with "not true", because a dismissed question must
        // still report back to the caller.
        EXPECT_EQ(decision, false) << name;
        EXPECT_TRUE(_screen->isRunning()) << name;
        EXPECT_TRUE(lastLineIs("Hashing...")) << name;
        // Lets pending events of the dismissed question run before the next one is opened.
        QCoreApplication::processEvents();
    }

    close();
    // The agreeing answer cancels the job and reports true within this call, as the checks below
    // run without waiting.
    ModalAlert::current(_screen->window())->choose(1);
    EXPECT_EQ(decision, true);
    EXPECT_FALSE(_screen->isRunning());
    EXPECT_TRUE(lastLineIs("Cancelled by user."));
    EXPECT_EQ(exits.count(), 0) << "the caller closes the window, not the question";
}
