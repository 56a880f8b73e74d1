/*
 * Checks how the engine's "done/total" reports become progress events and which of them the
 * throttle lets through. Each report that passes gives a message with the fraction of the whole
 * job and a line with the percentage of the current file. The harness clock moves a fixed step at
 * each reading, so timing is exact and needs no sleeping; the last test uses the system clock
 * instead.
 */
#include <gtest/gtest.h>

#include "job_harness.h"

namespace {

// An input that succeeds without reporting or printing anything, used to move the file number on.
const QString nothing = QStringLiteral("text:{\"success\":true}");

// The progress messages and progress lines of a job, in order.
QStringList progressEvents(const QStringList& events) {
    QStringList progress;
    for (const QString& event : events)
        if (event.startsWith(QStringLiteral("[progress")) || event.startsWith(QStringLiteral("Progress: ")))
            progress << event;
    return progress;
}

class JobRunnerProgressTest : public ::testing::Test {
protected:
    void SetUp() override { engine.reset(); }
    EngineDouble engine;
};

} // namespace

// At a step of 100 ms, 1/4 passes as the first report, 2/4 comes 100 ms later and is dropped, and
// 4/4 passes although only 200 ms have gone by, because it reaches the total.
TEST_F(JobRunnerProgressTest, ThrottlePassesTheFirstDropsTheNextAndPassesTheTotal) {
    JobHarness job(100); // each report comes 100 ms after the one before
    const QStringList progress =
        progressEvents(job.run(QStringLiteral("read"), {QStringLiteral("progress:1/4,2/4,4/4")}));
    const QStringList expected{QStringLiteral("[progress 0.25]"), QStringLiteral("Progress: 25.0%  File 1/1"),
                               QStringLiteral("[progress 1]"), QStringLiteral("Progress: 100.0%  File 1/1")};
    EXPECT_EQ(progress, expected);
}

// The second input's report would show 0.75, but it comes 100 ms after the first and is dropped: a
// new input does not restart the throttle.
TEST_F(JobRunnerProgressTest, ThrottleCarriesOverToTheNextInput) {
    JobHarness job(100);
    const QStringList progress = progressEvents(
        job.run(QStringLiteral("read"), {QStringLiteral("progress:1/2"), QStringLiteral("progress:1/2")}));
    const QStringList expected{QStringLiteral("[progress 0.25]"), QStringLiteral("Progress: 50.0%  File 1/2")};
    EXPECT_EQ(progress, expected);
}

TEST_F(JobRunnerProgressTest, ReportsBecomeJobProgressAndLines) {
    // Job progress is (inputs finished + fraction of this one) / inputs, so 1/2 in the third of
    // four gives (2 + 0.5) / 4 = 0.625. A report past its total is held at 1, one with a total of
    // 0 is ignored, and 0/8 is still shown. Percentages have one decimal: 6.25 appears as 6.3.
    const struct {
        QStringList inputs;
        QStringList expected;
    } cases[] = {
        {{nothing, nothing, QStringLiteral("progress:1/2"), nothing},
         {QStringLiteral("[progress 0.625]"), QStringLiteral("Progress: 50.0%  File 3/4")}},
        {{QStringLiteral("progress:5/4")},
         {QStringLiteral("[progress 1]"), QStringLiteral("Progress: 100.0%  File 1/1")}},
        {{QStringLiteral("progress:3/0")}, {}},
        {{QStringLiteral("progress:1/16")},
         {QStringLiteral("[progress 0.0625]"), QStringLiteral("Progress: 6.3%  File 1/1")}},
        {{QStringLiteral("progress:1/3")},
         {QStringLiteral("[progress 0.333333]"), QStringLiteral("Progress: 33.3%  File 1/1")}},
        {{QStringLiteral("progress:0/8")},
         {QStringLiteral("[progress 0]"), QStringLiteral("Progress: 0.0%  File 1/1")}},
    };
    JobHarness job(1000);
    for (const auto& c : cases)
        EXPECT_EQ(progressEvents(job.run(QStringLiteral("hash"), c.inputs)), c.expected)
            << c.inputs.join(QLatin1Char(' ')).toStdString();
}

TEST_F(JobRunnerProgressTest, FloodIsThinnedToOneReportPer300Ms) {
    JobHarness job(1); // report i arrives at i ms
    const QStringList progress = progressEvents(job.run(QStringLiteral("read"), {QStringLiteral("flood:3000")}));
    // Reports 1, 301, ..., 2701 and the closing 3000, each as a message and a line.
    ASSERT_EQ(progress.size(), 2 * 11);
    EXPECT_EQ(progress.at(progress.size() - 2), QStringLiteral("[progress 1]"));
    // Each report takes two entries, so index 2 is the message of the second one let through,
    // report 301: 301 / 3000 = 0.100333.
    EXPECT_EQ(progress.at(2), QStringLiteral("[progress 0.100333]"));
}

TEST_F(JobRunnerProgressTest, SystemClockPassesTheFirstAndTheLastReport) {
    // An empty clock makes the runner use the system's.
    JobRunner handler(QStringLiteral(TESSALY_DOUBLE_PATH), {});
    JobRecorder recorder;
    handler.start(JobRequest{ChdOperation::read, {QStringLiteral("flood:2000")}, {}}, recorder.onLine(),
                  recorder.onProgress(), recorder.onComplete());
    ASSERT_TRUE(waitFor([&] { return recorder.completed; }));
    const QStringList progress = progressEvents(recorder.events);
    // How many reports pass depends on the speed of the run, so only the first, 1/2000 = 0.0005,
    // and the last are certain: two reports with two entries each.
    ASSERT_GE(progress.size(), 4);
    EXPECT_EQ(progress.first(), QStringLiteral("[progress 0.0005]"));
    EXPECT_EQ(progress.last(), QStringLiteral("Progress: 100.0%  File 1/1"));
}
