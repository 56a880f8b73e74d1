#include "../../qt_printers.h"
#include "cli/terminal_output.h"

#include <QByteArray>

#include <cstdio>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// What the output writes to its two streams while `use` runs.
struct Written {
    QByteArray out;
    QByteArray err;
};

QByteArray contents(std::FILE* file) {
    std::rewind(file);
    QByteArray bytes;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, qsizetype(n));
    std::fclose(file);
    return bytes;
}

Written capture(bool json, bool interactive, const std::function<void(TerminalOutput&)>& use) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    TerminalOutput output(out, err, json, interactive);
    use(output);
    return {contents(out), contents(err)};
}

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
    const Written written = capture(false, true, jobWithProgress);
    EXPECT_EQ(written.out, "Processing: /d/a.iso\n"
                           "\r\x1b[KProgress: 25.0%  File 1/1"
                           "\r\x1b[KProgress: 50.0%  File 1/1"
                           "\r\x1b[KCreated: /d/a.chd\n"
                           "\r\x1b[KProgress: 75.0%  File 1/1"
                           "\r\x1b[K");
}

TEST(TerminalOutput, ElsewhereProgressIsLeftOut) {
    EXPECT_EQ(capture(false, false, jobWithProgress).out, "Processing: /d/a.iso\nCreated: /d/a.chd\n");
}

TEST(TerminalOutput, WithJsonOnlyTheRecordsAreWrittenAndNotesGoToTheErrorStream) {
    const Written written = capture(true, true, [](TerminalOutput& output) {
        jobWithProgress(output);
        output.record({"/d/b.iso", ""});
        output.recordsMissing({"/d/a.iso", "/d/b.iso", "/d/c.iso"}, "Native library not loaded");
        output.note("Cancelled.");
    });
    EXPECT_EQ(written.out, "{\"input\":\"/d/a.iso\",\"success\":true}\n"
                           "{\"input\":\"/d/b.iso\",\"success\":false,\"error\":\"the engine gave no result\"}\n"
                           "{\"input\":\"/d/c.iso\",\"success\":false,\"error\":\"Native library not loaded\"}\n");
    EXPECT_EQ(written.err, "Cancelled.\n");
}

TEST(TerminalOutput, WithoutJsonNotesAreLinesAndMissingRecordsNothing) {
    const Written written = capture(false, false, [](TerminalOutput& output) {
        output.recordsMissing({"/d/a.iso"}, "x");
        output.note("Cancelled.");
    });
    EXPECT_EQ(written.out, "Cancelled.\n");
    EXPECT_EQ(written.err, "");
}

TEST(TerminalOutput, RecordLinesAreCompactObjectsNamingTheInput) {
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
        EXPECT_FALSE(line.contains('\n'));
        EXPECT_TRUE(nlohmann::json::parse(line.toStdString()).contains("success"));
    }
}

} // namespace
