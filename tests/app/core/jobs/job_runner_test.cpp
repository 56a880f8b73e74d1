/*
 * Runs whole jobs against the engine double and compares what the UI would receive, line by line
 * and in order. The inputs are small scripts for the double: "text:" returns the rest as the
 * result record, "null" returns no record, "echo" returns the arguments of the call, and the log
 * steps send lines. A job works on another thread and delivers through the event loop, so each
 * test waits for the completion before it looks at the events.
 */
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "job_harness.h"
#include "services/files/output_folder.h"

namespace {

const QString missingLibrary = QStringLiteral("/nonexistent/libtessaly_ffi.so");

// The prefix is five characters long; the record test below cuts it off again with mid(5).
QString record(const char* json) {
    return QStringLiteral("text:") + QString::fromUtf8(json);
}

class JobRunnerTest : public ::testing::Test {
protected:
    // Clears the counters in the shared library, which the callback test compares with exact
    // numbers.
    void SetUp() override { engine.reset(); }

    EngineDouble engine;
    // Later runs within one test reuse this runner, so they also show that a finished job leaves
    // nothing behind for the next.
    JobHarness job;
};

} // namespace

TEST_F(JobRunnerTest, RunsEachKindOfResultInOrder) {
    const QString good = record(R"({"success":true,"formatted":"Title: Demo\nTracks: 2"})");
    const QString bad = record(R"({"success":false,"error":"bad header"})");
    // One success and three ways to fail: a reported error, no record, and a record that is not
    // JSON. A failure does not stop the job, and the completion carries the error of the last one.
    // No progress is reported, so the start and end readings of the clock are one step of 1000 ms
    // apart, hence 1.0 s.
    const QStringList events =
        job.run(QStringLiteral("read"), {good, bad, QStringLiteral("null"), QStringLiteral("text:not json")});
    const QStringList expected{
        QStringLiteral("Tessaly double-1 \u2014 read"),
        QStringLiteral("Processing: ") + good,
        QStringLiteral("Title: Demo"),
        QStringLiteral("Tracks: 2"),
        QStringLiteral("Processing: ") + bad,
        QStringLiteral("Error: bad header"),
        QStringLiteral("Processing: null"),
        QStringLiteral("Error: null result for null"),
        QStringLiteral("Processing: text:not json"),
        QStringLiteral("Error: unreadable result record for text:not json"),
        QStringLiteral("not json"),
        QStringLiteral("Summary: 4 inputs: 1 read, 3 failed"),
        QStringLiteral("Total time: 1.0 s"),
        QStringLiteral("Failed: ") + bad + QStringLiteral(": bad header"),
        QStringLiteral("Failed: null: no result"),
        QStringLiteral("Failed: text:not json: the engine's result record could not be read"),
        QStringLiteral("Completed with errors."),
        QStringLiteral("[complete false, the engine's result record could not be read]"),
    };
    EXPECT_EQ(events, expected);
}

TEST_F(JobRunnerTest, EachInputsRecordFollowsItsLinesAsTheEngineWroteIt) {
    const QString good = record(R"({"success":true,"formatted":"Title: Demo"})");
    const QString bad = record(R"({"success":false,"error":"bad header"})");
    for (const char* operation : {"read", "hash", "extract", "compress"}) {
        JobRecorder& recorder = job.recorder;
        recorder = JobRecorder();
        // Calls the runner directly, because the harness's start() passes no record handler; the
        // empty progress handler is allowed.
        job.handler.start(JobRequest{operationNamed(operation), {good, QStringLiteral("null"), bad}, {}},
                          recorder.onLine(), {}, recorder.onComplete(), [&recorder](const InputRecord& r) {
                              recorder.events << QStringLiteral("[record %1: %2]").arg(r.input, r.json);
                          });
        ASSERT_TRUE(waitFor([&recorder] { return recorder.completed; })) << operation;
        const QStringList& events = recorder.events;
        // The record must be the engine's JSON untouched, that is, the input without "text:". An
        // input with no result still gets a record, with empty JSON.
        const qsizetype records[] = {
            events.indexOf(QStringLiteral("[record %1: %2]").arg(good, good.mid(5))),
            events.indexOf(QStringLiteral("[record null: ]")),
            events.indexOf(QStringLiteral("[record %1: %2]").arg(bad, bad.mid(5))),
        };
        // The entry that must come directly after each record: the next input's first line or,
        // after the last input, the summary. The pattern ends in .* because a list search matches
        // whole entries.
        const qsizetype next[] = {events.indexOf("Processing: null"), events.indexOf("Processing: " + bad),
                                  events.indexOf(QRegularExpression("Summary: .*"))};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(records[i] + 1, next[i]) << operation << ": " << events.join('\n').toStdString();
    }
}

// With no inputs there is no "Hashing..." line and no summary, and the job counts as a success.
TEST_F(JobRunnerTest, EmptyInputListEndsAtOnce) {
    const QStringList expected{QStringLiteral("Tessaly double-1 \u2014 hash"), QStringLiteral("Done."),
                               QStringLiteral("[complete true, none]")};
    EXPECT_EQ(job.run(QStringLiteral("hash"), {}), expected);
}

TEST_F(JobRunnerTest, MissingLibraryGivesTwoLinesAndTheCompletion) {
    // The job ends before its first input: two inputs still give one pair of lines, and there is
    // no header.
    JobHarness missing(1000, missingLibrary);
    const QStringList expected{QStringLiteral("Native library not found."),
                               QStringLiteral("Build tessaly_ffi first: cmake --build build --target tessaly_ffi"),
                               QStringLiteral("[complete false, Native library not loaded]")};
    EXPECT_EQ(missing.run(QStringLiteral("read"), {QStringLiteral("a.chd"), QStringLiteral("b.chd")}), expected);
}

TEST_F(JobRunnerTest, HeaderAndOperationLineNameTheOperation) {
    // Compress is shown to the user as "create", and read is the one operation without a line of
    // its own after "Processing:".
    const struct {
        const char* operation;
        const char* shownName;
        const char* operationLine;
    } cases[] = {
        {"read", "read", nullptr},
        {"compress", "create", "Compressing..."},
        {"extract", "extract", "Extracting..."},
        {"hash", "hash", "Hashing..."},
    };
    for (const auto& c : cases) {
        QStringList expected{QStringLiteral("Tessaly double-1 \u2014 ") + QLatin1String(c.shownName),
                             QStringLiteral("Processing: null")};
        if (c.operationLine)
            expected << QLatin1String(c.operationLine);
        // A missing result fails the job but sets no last error, so the completion says "none". A
        // single input gets no summary, total time or "Failed:" lines.
        expected << QStringLiteral("Error: null result for null") << QStringLiteral("Completed with errors.")
                 << QStringLiteral("[complete false, none]");
        EXPECT_EQ(job.run(QLatin1String(c.operation), {QStringLiteral("null")}), expected) << c.operation;
    }
}

TEST_F(JobRunnerTest, HeaderWithoutVersionShowsAQuestionMark) {
    // A null version must give a header with a placeholder instead of breaking the job.
    engine.setVersion(nullptr);
    const QStringList events = job.run(QStringLiteral("compress"), {});
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.first(), QStringLiteral("Tessaly ? \u2014 create"));
}

TEST_F(JobRunnerTest, OutcomeFollowsTheRecords) {
    // A record without "success", or with null there, is a failure, and an absent or null error
    // reads as "Unknown error". A field of the wrong type, such as "yes" for success or 5 for
    // error, makes the whole record unreadable, as does an array at the top. With several failures
    // the last error reaches the completion, so "first" then "second" ends in "second".
    const struct {
        QStringList records;
        QStringList lines; // after the header, without the "Processing: " lines
        const char* completion;
    } cases[] = {
        {{R"({"success":false})"}, {"Error: Unknown error", "Completed with errors."}, "false, Unknown error"},
        {{R"({"success":null,"error":null})"},
         {"Error: Unknown error", "Completed with errors."},
         "false, Unknown error"},
        {{R"({"error":"first"})", R"({"success":false,"error":"second"})"},
         {"Error: first", "Error: second", "Summary: 2 inputs: 0 read, 2 failed", "Total time: 1.0 s",
          R"(Failed: text:{"error":"first"}: first)", R"(Failed: text:{"success":false,"error":"second"}: second)",
          "Completed with errors."},
         "false, second"},
        // A record that cannot be read is shown whole and fails its input.
        {{R"({"success":false,"error":"kept"})", R"(not json)"},
         {"Error: kept", "Error: unreadable result record for text:not json", "not json",
          "Summary: 2 inputs: 0 read, 2 failed", "Total time: 1.0 s",
          R"(Failed: text:{"success":false,"error":"kept"}: kept)",
          "Failed: text:not json: the engine's result record could not be read", "Completed with errors."},
         "false, the engine's result record could not be read"},
        {{R"([1,2])"},
         {"Error: unreadable result record for text:[1,2]", "[1,2]", "Completed with errors."},
         "false, the engine's result record could not be read"},
        {{R"({"success":"yes"})"},
         {R"(Error: unreadable result record for text:{"success":"yes"})", R"({"success":"yes"})",
          "Completed with errors."},
         "false, the engine's result record could not be read"},
        {{R"({"success":false,"error":5})"},
         {R"(Error: unreadable result record for text:{"success":false,"error":5})", R"({"success":false,"error":5})",
          "Completed with errors."},
         "false, the engine's result record could not be read"},
        {{R"({"success":true,"formatted":"ok"})"}, {"ok", "Done."}, "true, none"},
    };
    for (const auto& c : cases) {
        QStringList inputs;
        for (const QString& r : c.records)
            inputs << QStringLiteral("text:") + r;
        // Drops the header, then the "Processing: " lines, leaving only what the records decide.
        QStringList lines = job.run(QStringLiteral("read"), inputs).mid(1);
        lines.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("Processing: ")); });
        const QStringList expected =
            c.lines + QStringList{QStringLiteral("[complete %1]").arg(QLatin1String(c.completion))};
        EXPECT_EQ(lines, expected) << c.records.join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(JobRunnerTest, OptionsReachTheEngine) {
    // The double echoes the engine call with each argument in brackets, so a row pins both the
    // values and their order. Bare JobOptions are not the settings' defaults: here the codec is
    // "auto" and the extract flags are 0.
    const struct {
        const char* operation;
        JobOptions options;
        const char* line; // the first line the echoed record gives
    } cases[] = {
        {"read", {}, "read[echo]"},
        {"hash", {}, "Track 1 (hash[echo][])"}, // no selection: the engine's own SHA-1
        {"hash", optionsWith([](JobOptions& o) {
             // The names are joined with commas in the order of the selection, giving
             // sha1,md5,xxh3.
             o.algorithms = {HashAlgorithm::sha1, HashAlgorithm::md5, HashAlgorithm::xxh3};
         }),
         "Track 1 (hash[echo][sha1,md5,xxh3])"},
        {"extract", {}, "Output: extract[echo][][0][0]"},
        {"extract", optionsWith([](JobOptions& o) {
             // Split bins arrive as 1 and the redumpCatalog style as 2, after the output folder.
             o.extract = {"", true, CueStyle::redumpCatalog};
             o.extractTo = OutputPlace::fixedAt("/out");
         }),
         "Output: extract[echo][/out][1][2]"},
        {"extract", optionsWith([](JobOptions& o) { o.extractTo = OutputFolder::place("  ", {}); }),
         "Output: extract[echo][][0][0]"},
        {"compress", {}, "compress[echo][][auto][0][0][0][0][1]"},
        {"compress", optionsWith([](JobOptions& o) {
             // In custom mode the list itself takes the codec's place, followed by hunk size
             // 19584, unit size 2448 and 3 threads.
             o.create = {"", CodecMode::custom, "zstd,flac", 19584, 2448, 3};
             o.createTo = OutputPlace::fixedAt("/out");
         }),
         "compress[echo][/out][zstd,flac][19584][2448][3][0][1]"},
        {"compress", optionsWith([](JobOptions& o) {
             // A list left over from a custom choice must not reach the engine in another mode.
             o.create.codecMode = CodecMode::chdman;
             o.create.codecList = "ignored";
         }),
         "compress[echo][][chdman][0][0][0][0][1]"},
    };
    for (const auto& c : cases) {
        const QStringList events = job.run(QLatin1String(c.operation), {QStringLiteral("echo")}, c.options);
        const qsizetype processing = events.indexOf(QStringLiteral("Processing: echo"));
        ASSERT_GE(processing, 0) << c.operation;
        // Read's record starts right after the "Processing:" line; the other operations put their
        // own line, such as "Hashing...", in between.
        const qsizetype first = processing + (QLatin1String(c.operation) == u"read" ? 1 : 2);
        EXPECT_EQ(events.value(first), QString::fromUtf8(c.line)) << c.operation;
    }
}

TEST_F(JobRunnerTest, LogLinesArriveUnlessBlank) {
    // A line of blanks and a null line are dropped, but a line with text keeps its padding. The
    // line from another thread must arrive as well, and in its place.
    const QStringList events =
        job.run(QStringLiteral("read"), {QStringLiteral("log:   |log:  padded  |lognull|log-foreign:from elsewhere")});
    const QStringList expected{QStringLiteral("Tessaly double-1 \u2014 read"),
                               QStringLiteral("Processing: log:   |log:  padded  |lognull|log-foreign:from elsewhere"),
                               QStringLiteral("  padded  "),
                               QStringLiteral("from elsewhere"),
                               QStringLiteral("Done."),
                               QStringLiteral("[complete true, none]")};
    EXPECT_EQ(events, expected);
}

TEST_F(JobRunnerTest, EngineLinesCarryTheEngineLogLevelAndTheJobsOwnNone) {
    QStringList levels;
    bool completed = false;
    // Uses its own handlers because JobRecorder keeps only the text of a line, not its kind or
    // level.
    job.handler.start(
        JobRequest{ChdOperation::read, {QStringLiteral("log:engine says|log-foreign:from elsewhere")}, {}},
        [&](const LogLine& line) {
            // The level is read only for engine lines; the header, "Processing:" and "Done." are
            // the job's own and carry none.
            levels << line.text + QStringLiteral(": ") +
                          (line.kind == LogLine::Kind::engine ? QString::number(line.engineLevel)
                                                              : QStringLiteral("none"));
        },
        [](const ProgressMessage&) {}, [&](const CompletedMessage&) { completed = true; });
    ASSERT_TRUE(waitFor([&] { return completed; }));
    EXPECT_EQ(levels, QStringList({"Tessaly double-1 — read: none",
                                   "Processing: log:engine says|log-foreign:from elsewhere: none", "engine says: 1",
                                   "from elsewhere: 1", "Done.: none"}));
}

TEST_F(JobRunnerTest, WorkerRemovesItsCallbacksBeforeTheEnd) {
    job.run(QStringLiteral("read"), {QStringLiteral("echo")});
    // Each callback is set once and cleared once per job; one left installed would let the engine
    // call into a job that is over.
    EXPECT_EQ(engine.count("set_progress"), 1);
    EXPECT_EQ(engine.count("set_log"), 1);
    EXPECT_EQ(engine.count("set_progress_null"), 1);
    EXPECT_EQ(engine.count("set_log_null"), 1);
}

TEST_F(JobRunnerTest, NextJobMayStartFromTheCompletion) {
    JobRecorder second;
    bool secondStarted = false;
    job.handler.start(
        JobRequest{ChdOperation::read, {QStringLiteral("text:first")}, {}}, [](const LogLine&) {},
        [](const ProgressMessage&) {},
        [&](const CompletedMessage&) {
            secondStarted = true;
            // Starts from inside the completion handler, so the runner must already accept a new
            // job when it calls that handler, and must not drop the new one while finishing the
            // old.
            job.handler.start(
                JobRequest{ChdOperation::read, {QStringLiteral(R"(text:{"success":true,"formatted":"second"})")}, {}},
                second.onLine(), second.onProgress(), second.onComplete());
        });
    // Waits for the second job's own completion, since its handlers refer to the local recorder.
    ASSERT_TRUE(waitFor([&] { return second.completed; }));
    EXPECT_TRUE(secondStarted);
    EXPECT_TRUE(second.events.contains(QStringLiteral("second")));
    EXPECT_EQ(second.events.last(), QStringLiteral("[complete true, none]"));
}
