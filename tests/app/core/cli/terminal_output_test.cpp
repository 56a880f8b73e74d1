/*
 * Checks what the terminal output writes to its two streams, using temporary files in place of the
 * real ones. A capture helper builds the output over both files, runs a job against it, destroys
 * it and then reads the files back. The modes tested are text or JSON, terminal or not, quiet or
 * verbose, and both streams being one file. Job lines and progress go to standard output, or to
 * the error stream with JSON, where standard output is kept for records of one line each. The
 * clock stands still, so no speed or time appears in the expected progress.
 */
#include "../../qt_printers.h"
#include "cli/terminal_output.h"

#include <QByteArray>

#include <cstdio>
#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// What the output writes to its two streams while `use` runs.
struct Written {
    QByteArray out;
    QByteArray err;
};

// Reads the file from its start and closes it, so a handle can be passed here once. The rewind
// also flushes what was written and is needed before a stream last used for writing may be read.
QByteArray contents(std::FILE* file) {
    std::rewind(file);
    QByteArray bytes;
    char buffer[4096];
    // Ends at the first read of zero bytes. The count is passed on to append, so zero bytes in the
    // output are kept and a short last block adds no leftovers from the buffer.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, qsizetype(n));
    std::fclose(file);
    return bytes;
}

// A clock that stands still unless the test moves it.
struct FixedClock {
    // Held by a shared pointer so that the closures handed out stay valid after the FixedClock is
    // gone, as they must in capture(), where it is a temporary.
    std::shared_ptr<qint64> ms = std::make_shared<qint64>(0);
    MillisecondClock clock() const {
        return [ms = ms] {
            return *ms;
        };
    }
};

// The setup is taken by value because a missing clock is filled in here. A test that sets its own
// clock keeps it.
Written capture(TerminalOutput::Setup setup, const std::function<void(TerminalOutput&)>& use) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (!setup.clock)
        setup.clock = FixedClock().clock();
    {
        // The inner block destroys the output before its files are read and closed, so whatever it
        // writes on its way out is captured and it never holds a closed stream.
        TerminalOutput output(out, err, setup);
        use(output);
    }
    return {contents(out), contents(err)};
}

// A shorter form for tests that vary only the JSON mode and the terminal. Both streams get the
// same terminal flag.
Written capture(bool json, bool interactive, const std::function<void(TerminalOutput&)>& use) {
    TerminalOutput::Setup setup;
    setup.json = json;
    setup.outIsTerminal = interactive;
    setup.errorsAreTerminal = interactive;
    return capture(setup, use);
}

// A job shared by several tests. A progress message comes after the result as well, so there is
// still one pending when the job finishes. The messages carry no byte counts, which leaves just
// the disc and its percent to print.
void jobWithProgress(TerminalOutput& output) {
    output.line(LogLine::input("/d/a.iso"));
    output.line(LogLine::progressOf({0.25, 1, 1, 0.25}));
    output.line(LogLine::progressOf({0.5, 1, 1, 0.5}));
    output.line(LogLine::result("Created: /d/a.chd"));
    output.line(LogLine::progressOf({0.75, 1, 1, 0.75}));
    output.record({"/d/a.iso", R"({"success":true})"});
    output.finish();
}

TEST(TerminalOutput, OnATerminalProgressUpdatesOneLineClearedBeforeTheNextAndAtTheEnd) {
    // "\r" returns to the start of the line and "\x1b[K" erases the rest, so each text replaces
    // the one before it. Progress ends without a newline, and the erase comes before "Created:" so
    // that the log line does not land behind a percent. The last erase is from finish().
    const Written written = capture(false, true, jobWithProgress);
    EXPECT_EQ(written.out, "Processing: /d/a.iso\n"
                           "\r\x1b[KDisc 1 of 1  25.0 %"
                           "\r\x1b[KDisc 1 of 1  50.0 %"
                           "\r\x1b[KCreated: /d/a.chd\n"
                           "\r\x1b[KDisc 1 of 1  75.0 %"
                           "\r\x1b[K");
}

TEST(TerminalOutput, ElsewhereEachDiscEndsWithOneLineOfItsProgress) {
    // Without a terminal nothing can be overwritten, so the 25 and 50 percent messages are dropped
    // and only the latest, 75, becomes a line when the disc ends.
    EXPECT_EQ(capture(false, false, jobWithProgress).out,
              "Processing: /d/a.iso\nCreated: /d/a.chd\nDisc 1 of 1  75.0 %\n");
}

TEST(TerminalOutput, WithJsonOnlyTheRecordsAreWrittenAndTheLogAndNotesGoToTheErrorStream) {
    const Written written = capture(true, true, [](TerminalOutput& output) {
        jobWithProgress(output);
        // An empty result still gives a record, one that reports failure, so a reader of the
        // stream finds an answer for this input.
        output.record({"/d/b.iso", ""});
        // Names all three inputs, but the first two have had their records, so only "/d/c.iso"
        // gets one with this error. That keeps it at one record for each input.
        output.recordsMissing({"/d/a.iso", "/d/b.iso", "/d/c.iso"}, "Native library not loaded");
        output.note("Cancelled.");
    });
    EXPECT_EQ(written.out, "{\"input\":\"/d/a.iso\",\"success\":true}\n"
                           "{\"input\":\"/d/b.iso\",\"success\":false,\"error\":\"the engine gave no result\"}\n"
                           "{\"input\":\"/d/c.iso\",\"success\":false,\"error\":\"Native library not loaded\"}\n");
    EXPECT_EQ(written.err, "Processing: /d/a.iso\n"
                           "\r\x1b[KDisc 1 of 1  25.0 %"
                           "\r\x1b[KDisc 1 of 1  50.0 %"
                           "\r\x1b[KCreated: /d/a.chd\n"
                           "\r\x1b[KDisc 1 of 1  75.0 %"
                           "\r\x1b[KCancelled.\n");
}

TEST(TerminalOutput, WithoutJsonNotesAreLinesAndMissingRecordsNothing) {
    const Written written = capture(false, false, [](TerminalOutput& output) {
        // Missing records concern JSON alone; in text mode this call must print nothing.
        output.recordsMissing({"/d/a.iso"}, "x");
        output.note("Cancelled.");
    });
    EXPECT_EQ(written.out, "Cancelled.\n");
    EXPECT_EQ(written.err, "");
}

TEST(TerminalOutput, RecordLinesAreCompactObjectsNamingTheInput) {
    // The input is put first and the order of the other keys is kept. 18446744073709551615 is the
    // largest unsigned 64-bit number and must not be rounded through a double. An "input" already
    // in the result stays as it is. Blank text counts as no result, and text that is not an object
    // is quoted in the error.
    const std::pair<InputRecord, const char*> cases[] = {
        {{"/a.chd", "{\n  \"success\": true,\n  \"ratio\": 0.5,\n  \"n\": 18446744073709551615\n}"},
         R"({"input":"/a.chd","success":true,"ratio":0.5,"n":18446744073709551615})"},
        {{"/a.chd", R"({"input":"kept","success":false})"}, R"({"input":"kept","success":false})"},
        {{"/a.chd", R"({"success":true,"tracks":[{"a":1},{"b":"x\ny"}]})"},
         R"({"input":"/a.chd","success":true,"tracks":[{"a":1},{"b":"x\ny"}]})"},
        {{"/\u00e9.chd", "   "},
         "{\"input\":\"/\u00e9.chd\",\"success\":false,\"error\":\"the engine gave no result\"}"},
        {{"/a.chd", "[1]"},
         R"({"input":"/a.chd","success":false,"error":"the engine's result is not a JSON object: [1]"})"},
        {{"/a.chd", "{oops"},
         R"({"input":"/a.chd","success":false,"error":"the engine's result is not a JSON object: {oops"})"},
    };
    for (const auto& [record, expected] : cases) {
        const QByteArray line = TerminalOutput::recordLine(record);
        EXPECT_EQ(line, QByteArray(expected)) << record.json;
        // A reader takes one record per line, so a newline inside a string has to stay escaped and
        // those between keys have to go.
        EXPECT_FALSE(line.contains('\n'));
        // parse() throws on bad JSON, which fails the test, so this also checks that the quoted
        // error texts were escaped properly.
        EXPECT_TRUE(nlohmann::json::parse(line.toStdString()).contains("success"));
    }
}

// Where each kind of line goes: the log on the talk stream (standard output, or the error stream with json), warnings
// and errors on the error stream as well unless both streams are one file, and only those when quiet.
TEST(TerminalOutput, WarningsAndErrorsReachTheErrorStreamInEveryMode) {
    // Three of the four are problems: the warning, the result whose text starts with "Error:", and
    // the end of a job that failed. Only the summary is plain log.
    const LogLine lines[] = {LogLine::job("Summary: 2 inputs: 2 created"), LogLine::warning("Warning: track 2 lost"),
                             LogLine::result("Error: no such sheet"), LogLine::end(false)};
    const auto job = [&lines](TerminalOutput& output) {
        for (const LogLine& line : lines)
            output.line(line);
    };
    const QByteArray all = "Summary: 2 inputs: 2 created\nWarning: track 2 lost\nError: no such sheet\n"
                           "Completed with errors.\n";
    const QByteArray problems = "Warning: track 2 lost\nError: no such sheet\nCompleted with errors.\n";
    // With separate streams in text mode a problem is written twice, once in the log and once on
    // the error stream. With one file that would double it, so it appears once. With JSON the log
    // is on the error stream already, so nothing is repeated there either. Quiet drops the summary
    // and keeps the problems.
    const struct {
        const char* name;
        bool json;
        TerminalCommand::Verbosity verbosity;
        bool sameFile;
        QByteArray out;
        QByteArray err;
    } cases[] = {
        {"text", false, TerminalCommand::Verbosity::normal, false, all, problems},
        {"text, one file", false, TerminalCommand::Verbosity::normal, true, all, ""},
        {"json", true, TerminalCommand::Verbosity::normal, false, "", all},
        {"quiet", false, TerminalCommand::Verbosity::quiet, false, "", problems},
        {"quiet json", true, TerminalCommand::Verbosity::quiet, true, "", problems},
        {"verbose", false, TerminalCommand::Verbosity::verbose, false, all, problems},
    };
    for (const auto& c : cases) {
        TerminalOutput::Setup setup;
        setup.json = c.json;
        setup.verbosity = c.verbosity;
        setup.sameFile = c.sameFile;
        const Written written = capture(setup, job);
        EXPECT_EQ(written.out, c.out) << c.name;
        EXPECT_EQ(written.err, c.err) << c.name;
    }
}

// The job's lines naming its files are printed where they come, like any line, and go into the records.
TEST(TerminalOutput, TheJobsFileLinesArePrintedInPlaceAndGoIntoTheRecordsOfAHeldHashJob) {
    const auto job = [](TerminalOutput& output) {
        // The reports are named only after both inputs have had their records. Holding the records
        // back until finish() lets those paths be added; written at once, they would lack them.
        output.holdRecordsUntilEnd();
        output.line(LogLine::input("/c/a.chd"));
        // The third field is the file's path after the job and becomes "path". The record for
        // "/c/b.chd" gives none, so its line has no such key.
        output.record({"/c/a.chd", R"({"success":true})", "/c/Real Name.chd", std::nullopt});
        output.line(LogLine::input("/c/b.chd"));
        output.record({"/c/b.chd", R"({"success":true})"});
        output.line(LogLine::jobWithPath("Report: ", "/r/tessaly_hash_1.txt"));
        output.line(LogLine::jobWithPath("Audit: ", "/r/tessaly_audit_1.json"));
        // Printed like the others, but a log is not a report: it must not turn up in the "reports"
        // list.
        output.line(LogLine::jobWithPath("Log: ", "/l/tessaly_hash_1.log"));
        output.line(LogLine::end(true));
        output.finish();
    };
    const QByteArray log = "Processing: /c/a.chd\nProcessing: /c/b.chd\nReport: /r/tessaly_hash_1.txt\n"
                           "Audit: /r/tessaly_audit_1.json\nLog: /l/tessaly_hash_1.log\nDone.\n";
    const Written text = capture(false, false, job);
    EXPECT_EQ(text.out, log);
    const Written json = capture(true, false, job);
    EXPECT_EQ(json.out, "{\"input\":\"/c/a.chd\",\"success\":true,\"path\":\"/c/Real Name.chd\",\"reports\":"
                        "[\"/r/tessaly_hash_1.txt\",\"/r/tessaly_audit_1.json\"]}\n"
                        "{\"input\":\"/c/b.chd\",\"success\":true,\"reports\":"
                        "[\"/r/tessaly_hash_1.txt\",\"/r/tessaly_audit_1.json\"]}\n");
    // The same text that standard output gets without JSON; only the stream changes.
    EXPECT_EQ(json.err, log);
}

TEST(TerminalOutput, ARecordCarriesTheVerdictAndTheReportsOfItsOwnInput) {
    DatVerdict verdict;
    verdict.outcome = DatVerdict::Outcome::Verified;
    verdict.entry = "Game (Europe)";
    verdict.database = "Sony - PlayStation (2024)";
    verdict.datFile = "/d/psx.dat";
    // Records are not held here. The report line comes before its record, so the path goes into
    // that record when it is written. Capturing the verdict by reference is fine because capture()
    // runs the lambda before it returns.
    const Written json = capture(true, false, [&verdict](TerminalOutput& output) {
        output.line(LogLine::input("/c/a.chd"));
        output.line(LogLine::jobWithPath("Report: ", "/r/a.hashes.txt"));
        output.record({"/c/a.chd", R"({"success":true})", "/c/Game (Europe).chd", verdict});
        output.finish();
    });
    EXPECT_EQ(json.out, "{\"input\":\"/c/a.chd\",\"success\":true,\"path\":\"/c/Game (Europe).chd\",\"verdict\":"
                        "{\"outcome\":\"verified\",\"entry\":\"Game (Europe)\",\"database\":\"Sony - PlayStation "
                        "(2024)\",\"dat_file\":\"/d/psx.dat\"},\"reports\":[\"/r/a.hashes.txt\"]}\n");
}

TEST(TerminalOutput, NamesOnATerminalHaveTheirControlCharactersEscaped) {
    const auto job = [](TerminalOutput& output) {
        // The name holds an escape sequence that a terminal would act on instead of showing, and
        // the error below holds a newline that would split it into two lines.
        output.line(LogLine::input("/d/\x1b]0;owned\x07.iso"));
        output.error("tessaly: /d/a\nb.iso: no such file or folder");
    };
    const Written onTerminal = capture(false, true, job);
    // Control characters come out as visible text: the escape byte as the four characters \x1b,
    // the newline as \n.
    EXPECT_EQ(onTerminal.out, "Processing: /d/\\x1b]0;owned\\x07.iso\n");
    EXPECT_EQ(onTerminal.err, "tessaly: /d/a\\nb.iso: no such file or folder\n");
    const Written inFiles = capture(false, false, job);
    EXPECT_EQ(inFiles.out, "Processing: /d/\x1b]0;owned\x07.iso\n") << "a file or pipe gets the bytes";
}

TEST(TerminalOutput, AFailedWriteIsRemembered) {
    // Linux lets this device be opened but fails writes to it as if the disk were full, which
    // makes the error repeatable.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::FILE* err = std::tmpfile();
    {
        TerminalOutput output(full, err, {});
        EXPECT_EQ(output.failure(), "");
        output.line(LogLine::job("Done."));
        // The failure has to be known straight after the line, so the text cannot just wait in the
        // stream's buffer.
        EXPECT_FALSE(output.failure().isEmpty());
        // Writing on after a failure must be harmless.
        output.line(LogLine::job("again"));
    }
    // The streams belong to the test, which closes them once the output is gone.
    std::fclose(full);
    std::fclose(err);
}

TEST(TerminalOutput, TheListingsProgressShowsOnATerminalOnly) {
    const auto job = [](TerminalOutput& output) {
        output.listing("Listing /nas/discs \u2026 12,000 files");
        output.error("tessaly: nothing to read");
    };
    // The listing is a passing line like progress: it has no newline and is erased before the
    // error is printed. The erase goes to standard output, where the listing was drawn, although
    // the error goes to the other stream.
    EXPECT_EQ(capture(false, true, job).out, "\r\x1b[KListing /nas/discs \u2026 12,000 files\r\x1b[K");
    EXPECT_EQ(capture(false, false, job).out, "");
    // With JSON the listing moves to the error stream, so here the erase and the message follow
    // each other in one file.
    EXPECT_EQ(capture(true, true, job).err,
              "\r\x1b[KListing /nas/discs \u2026 12,000 files\r\x1b[Ktessaly: nothing to read\n");
}

} // namespace
