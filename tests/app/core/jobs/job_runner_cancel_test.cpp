/*
 * Checks that a job which is cancelled, replaced or destroyed delivers nothing more and that its
 * worker gets out of the engine. Most tests start slowJob and call waitUntilBlocked, so that the
 * cancel arrives while the worker is inside an engine call. They then wait for the future of
 * cancel() and run the event loop once more, to give late messages a chance to show up. Counters
 * in the engine double tell which calls were made.
 */
#include <gtest/gtest.h>

#include <memory>

#include "job_harness.h"

namespace {

// Logs many lines, blocks in the engine until cancelled, then would log from another thread and succeed.
const QString slowJob = QStringLiteral("logs:300|slow|log-foreign:late|text:{\"success\":true,\"formatted\":\"late\"}");

class JobRunnerCancelTest : public ::testing::Test {
protected:
    // The counters belong to the loaded library, not to this object, so they would carry over from
    // one test to the next without a reset.
    void SetUp() override { engine.reset(); }
    EngineDouble engine;
};

// Runs the event loop until nothing more is pending.
void drainEvents() {
    // Handling one event can post another, hence several passes. This does not wait for other
    // threads, so callers first wait until the cancel has finished.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST_F(JobRunnerCancelTest, CancelledJobIsSilentAndTheNextRunsNormally) {
    JobHarness job;
    job.start(QStringLiteral("read"), {slowJob, QStringLiteral("text:never")});
    // Lets at least one event through, so the comparison with `before` is made on a job that was
    // already delivering.
    ASSERT_TRUE(waitFor([&] { return !job.recorder.events.isEmpty(); }));
    engine.waitUntilBlocked();
    // waitUntilBlocked does not run the event loop and neither does cancel's caller, so anything
    // beyond this copy was delivered after the cancel.
    const QStringList before = job.recorder.events;

    QFuture<void> cancelled = job.handler.cancel();
    ASSERT_TRUE(waitFor([&] { return cancelled.isFinished(); }));
    drainEvents();
    EXPECT_EQ(job.recorder.events, before);
    EXPECT_FALSE(job.recorder.completed);
    EXPECT_EQ(engine.blockedCalls(), 0);
    EXPECT_EQ(engine.count("calls"), 1); // the second input never reached the engine
    EXPECT_EQ(engine.count("set_progress_null"), 1);
    EXPECT_EQ(engine.count("set_log_null"), 1);

    // The same runner is used again: the new job must install its callbacks anew, including the
    // one for lines from another thread, and must show nothing of the old job.
    const QStringList events = job.run(
        QStringLiteral("read"),
        {QStringLiteral("progress:1/2,2/2|log-foreign:still here|text:{\"success\":true,\"formatted\":\"fine\"}")});
    const QStringList expected{
        QStringLiteral("Tessaly double-1 \u2014 read"),
        QStringLiteral("Processing: progress:1/2,2/2|log-foreign:still here|text:{\"success\":true,\"formatted\":"
                       "\"fine\"}"),
        QStringLiteral("[progress 0.5]"),
        QStringLiteral("Progress: 50.0%  File 1/1"),
        QStringLiteral("[progress 1]"),
        QStringLiteral("Progress: 100.0%  File 1/1"),
        QStringLiteral("still here"),
        QStringLiteral("fine"),
        QStringLiteral("Done."),
        QStringLiteral("[complete true, none]"),
    };
    EXPECT_EQ(events, expected);
}

TEST_F(JobRunnerCancelTest, MessagesWaitingAtCancelAreDropped) {
    JobHarness job;
    job.start(QStringLiteral("read"), {slowJob});
    // No event is handled until the cancel: the header and 300 log lines wait in the port.
    engine.waitUntilBlocked();
    QFuture<void> cancelled = job.handler.cancel();
    ASSERT_TRUE(waitFor([&] { return cancelled.isFinished(); }));
    drainEvents();
    // Even the header is gone, though it was sent before the cancel: what counts is the time of
    // delivery, not of sending.
    EXPECT_TRUE(job.recorder.events.isEmpty());
}

TEST_F(JobRunnerCancelTest, StartWhileRunningReplacesTheJob) {
    JobHarness job;
    // The first job gets its own recorder because job.start() below resets the harness's one.
    JobRecorder first;
    job.handler.start(JobRequest{ChdOperation::read, {slowJob}, {}}, first.onLine(), first.onProgress(),
                      first.onComplete());
    engine.waitUntilBlocked();
    QFuture<void> started = job.start(QStringLiteral("read"), {QStringLiteral("text:second")});
    // No event has run since the replacement, so from here on the first job must add nothing.
    const QStringList firstBefore = first.events;
    ASSERT_TRUE(waitFor([&] { return job.recorder.completed; }));
    EXPECT_TRUE(started.isFinished());
    EXPECT_FALSE(started.isCanceled());
    EXPECT_EQ(first.events, firstBefore);
    EXPECT_FALSE(first.completed);
    EXPECT_TRUE(job.recorder.events.contains(QStringLiteral("second")));
}

TEST_F(JobRunnerCancelTest, StartSupersededBeforeItRanIsCancelled) {
    JobHarness job;
    job.start(QStringLiteral("read"), {slowJob});
    engine.waitUntilBlocked();
    JobRecorder never;
    // This job cannot begin while the first worker is still blocked in the engine, so the cancel
    // below catches it before it has run; its future then ends as cancelled.
    QFuture<void> superseded = job.handler.start(JobRequest{ChdOperation::read, {QStringLiteral("text:never")}, {}},
                                                 never.onLine(), never.onProgress(), never.onComplete());
    QFuture<void> cancelled = job.handler.cancel();
    ASSERT_TRUE(waitFor([&] { return cancelled.isFinished(); }));
    drainEvents();
    EXPECT_TRUE(superseded.isCanceled());
    EXPECT_TRUE(never.events.isEmpty());
    EXPECT_EQ(engine.count("calls"), 1);
}

TEST_F(JobRunnerCancelTest, CancelWithoutAJobFinishesAtOnce) {
    JobHarness job;
    EXPECT_TRUE(job.handler.cancel().isFinished());
}

TEST_F(JobRunnerCancelTest, CancelFromALineHandlerStopsDeliveryAtOnce) {
    JobHarness job;
    QStringList lines;
    job.handler.start(
        JobRequest{ChdOperation::read, {QStringLiteral("logs:50")}, {}},
        [&](const LogLine& line) {
            lines << line.text;
            // Called from inside delivery. The header is the first line, so it must also be the
            // last, whatever else is already waiting.
            job.handler.cancel();
        },
        [](const ProgressMessage&) {}, [](const CompletedMessage&) {});
    ASSERT_TRUE(waitFor([&] { return !lines.isEmpty(); }));
    // The handler above discards its future; this second cancel supplies one to wait on until the
    // worker has ended.
    QFuture<void> idle = job.handler.cancel();
    ASSERT_TRUE(waitFor([&] { return idle.isFinished(); }));
    drainEvents();
    EXPECT_EQ(lines, QStringList{QStringLiteral("Tessaly double-1 \u2014 read")});
}

TEST_F(JobRunnerCancelTest, DestroyingTheHandlerMidJobEndsTheWorker) {
    auto job = std::make_unique<JobHarness>();
    job->start(QStringLiteral("read"), {slowJob});
    engine.waitUntilBlocked();
    // The destructor itself must cancel and wait: the counters are checked straight after it, with
    // no event loop run in between.
    job.reset();
    EXPECT_EQ(engine.blockedCalls(), 0);
    EXPECT_EQ(engine.count("set_progress_null"), 1);
    EXPECT_EQ(engine.count("set_log_null"), 1);
    // Messages still queued for the destroyed runner must do no harm when the loop turns.
    drainEvents();
}

// The process's end asks this to know whether a worker may still run past main.
TEST_F(JobRunnerCancelTest, AWorkerCountsUntilItHasLeftTheEngine) {
    JobHarness job;
    EXPECT_FALSE(job.handler.hasWorker());
    job.start(QStringLiteral("read"), {slowJob});
    ASSERT_TRUE(waitFor([&] { return job.handler.hasWorker(); }));
    engine.waitUntilBlocked();
    QFuture<void> cancelled = job.handler.cancel();
    // cancel() returns before the worker has been seen out; only its finished future means that no
    // worker is left.
    EXPECT_TRUE(job.handler.hasWorker()) << "still inside the engine";
    ASSERT_TRUE(waitFor([&] { return cancelled.isFinished(); }));
    EXPECT_FALSE(job.handler.hasWorker());
}
