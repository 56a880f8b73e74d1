#include <gtest/gtest.h>

#include <QDir>
#include <QUrl>

#include <new>
#include <thread>

#include "job_harness.h"
#include "services/jobs/job_worker.h"

namespace {

class JobWorkerTest : public ::testing::Test {
protected:
    void SetUp() override { engine.reset(); }

    // On a plain thread of its own, which has a binding of its own, and no event loop.
    void run(Outbox& outbox, const QStringList& inputs, ChdOperation operation = ChdOperation::read,
             JobOptions options = {}) {
        JobWorker worker(
            JobRequest{operation, inputs, std::move(options)}, outbox.send(), [] { return false; },
            QStringLiteral(TESSALY_DOUBLE_PATH), steppingClock(1000));
        std::thread([&worker] { worker.run(); }).join();
    }

    EngineDouble engine;
};

} // namespace

TEST_F(JobWorkerTest, RunsWithoutAnEventLoop) {
    Outbox outbox;
    run(outbox, {QStringLiteral("log-foreign:elsewhere|text:{\"success\":true,\"formatted\":\"fine\"}")});
    EXPECT_EQ(outbox.lines,
              QStringList({"Tessaly double-1 \u2014 read",
                           "Processing: log-foreign:elsewhere|text:{\"success\":true,\"formatted\":\"fine\"}",
                           "elsewhere", "fine", "Done."}));
    ASSERT_TRUE(outbox.completed.has_value());
    EXPECT_TRUE(outbox.completed->succeeded);
}

TEST_F(JobWorkerTest, AFaultInsideTheLoopStillRemovesTheCallbacksAndEndsTheJobAsFailed) {
    Outbox outbox;
    outbox.failOn = QStringLiteral("Processing: ");
    run(outbox, {QStringLiteral("echo"), QStringLiteral("echo")});
    EXPECT_EQ(engine.count("calls"), 0) << "the fault came before the first engine call";
    EXPECT_EQ(engine.count("set_progress"), 1);
    EXPECT_EQ(engine.count("set_log"), 1);
    EXPECT_EQ(engine.count("set_progress_null"), 1);
    EXPECT_EQ(engine.count("set_log_null"), 1);
    ASSERT_TRUE(outbox.completed.has_value());
    EXPECT_FALSE(outbox.completed->succeeded);
    EXPECT_EQ(outbox.lines.last(), QStringLiteral("Error: std::bad_alloc"));
}

// A target sets the hunk size: one line says so when the user set one, and the engine is told none.
TEST_F(JobWorkerTest, ATargetIgnoresTheHunkSizeWithOneLine) {
    const std::tuple<CompressTarget, int32_t, bool> cases[] = {
        {CompressTarget::psp, 2048, true},
        {CompressTarget::psp, 0, false},
        {CompressTarget::none, 2048, false},
    };
    for (const auto& [target, hunkSize, noted] : cases) {
        Outbox outbox;
        JobOptions options;
        options.create.target = target;
        options.create.hunkSize = hunkSize;
        run(outbox, {QStringLiteral("echo")}, ChdOperation::compress, options);
        const QString note =
            QStringLiteral("Hunk Size (2048 bytes) is ignored: the target psp sets its own hunk size.");
        EXPECT_EQ(outbox.lines.count(note), noted ? 1 : 0) << int(target) << " " << hunkSize;
        ASSERT_GE(outbox.lines.size(), 2);
        EXPECT_EQ(outbox.lines[1] == note, noted) << "right after the header";
    }
}

// What the listing could not take: a folder that could not be listed whole fails the job and is named in its summary
// (even beside a single input); a link it did not follow is a note. The listing's time counts in the total.
TEST_F(JobWorkerTest, AFolderTheListingCouldNotReadFailsTheJob) {
    Outbox outbox;
    JobRequest request{ChdOperation::read, {QStringLiteral("echo")}, {}};
    request.listingProblems = {
        {QStringLiteral("/discs/lost+found"), QStringLiteral("cannot be listed: Permission denied")},
        {QStringLiteral("/discs/old"), QStringLiteral("the link leads nowhere"), false}};
    request.listingMs = 2 * 3600 * 1000;
    JobWorker worker(
        request, outbox.send(), [] { return false; }, QStringLiteral(TESSALY_DOUBLE_PATH), steppingClock(1000));
    std::thread([&worker] { worker.run(); }).join();
    const QStringList& lines = outbox.lines;
    EXPECT_EQ(lines.mid(1, 2), QStringList({"Warning: /discs/lost+found: cannot be listed: Permission denied",
                                            "Skipped: /discs/old: the link leads nowhere"}));
    EXPECT_TRUE(lines.contains("Summary: 2 inputs: 1 read, 1 failed")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("Failed: /discs/lost+found: cannot be listed: Permission denied"));
    EXPECT_TRUE(lines.filter("Total time: 2 h 00 min").size() == 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.last(), "Completed with errors.");
    ASSERT_TRUE(outbox.completed.has_value());
    EXPECT_FALSE(outbox.completed->succeeded);
}

// The parents the engine found for one input are offered first for the next ones; a create's parent is offered too,
// for the CHDs made of it to be read.
TEST_F(JobWorkerTest, ParentsFoundAreOfferedForTheNextInputs) {
    const QString echo = QString::fromUtf8(QUrl::toPercentEncoding(QDir::current().absoluteFilePath("echo"), "/"));
    Outbox outbox;
    run(outbox, {QStringLiteral("text:{\"success\":true,\"formatted\":\"first\",\"parents\":[\"/p/base.chd\"]}"),
                 QStringLiteral("echo")});
    EXPECT_TRUE(outbox.lines.contains("read[file://" + echo + "?parent=/p/base.chd]"))
        << outbox.lines.join('\n').toStdString();

    Outbox created;
    JobOptions options;
    options.parentFolders = {QStringLiteral("/parents")};
    options.create.parent = QStringLiteral("/bases/base.chd");
    run(created, {QStringLiteral("echo")}, ChdOperation::compress, options);
    EXPECT_TRUE(created.lines.contains("compress[file://" + echo +
                                       "?parent=/bases/base.chd&parent-dir=/parents][][auto;parent=/bases/base.chd][0]"
                                       "[0][0][0][1]"))
        << created.lines.join('\n').toStdString();
}
