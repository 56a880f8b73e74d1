/*
 * Drives an OutputLog through sequences of added, appended, completed and status lines, and
 * compares all its texts after them. The log treats its last line specially: live progress or a
 * status there can be replaced, and once another line follows, it stays. What counts is the line's
 * kind, so a job line that merely reads like progress is left alone.
 */
#include "../../qt_printers.h"
#include "services/lines/output_log.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Builds the overall fraction from the file's own: file 2 of 3 at 0.5 gives (2 - 1 + 0.5) / 3 =
// 0.5. The text shows the file's fraction, so file 1 of 3 at 0.375 reads 37.5% although the whole
// job is at 0.125.
LogLine progress(double fraction, int file, int files) {
    return LogLine::progressOf({(file - 1 + fraction) / files, file, files, fraction});
}

} // namespace

// The live progress line is replaced by the next one and completed from its figures, never from its text.
TEST(OutputLog, ProgressLinesCollapseAndComplete) {
    OutputLog log;
    QSignalSpy changes(&log, &OutputLog::changed);
    struct Step {
        const char* action; // "add", "append", "complete"
        LogLine line;
        QStringList expected;
    };
    // The steps share one log, so each row depends on those before it. "Progress: by hand" is a
    // job line: completing does not touch it, nor the 6.3% line above it, and the next progress
    // goes below it instead of replacing it.
    const Step steps[] = {
        {"add", progress(0.1, 1, 3), {"Progress: 10.0%  File 1/3"}},
        {"add", progress(0.375, 1, 3), {"Progress: 37.5%  File 1/3"}},
        {"complete", {}, {"Progress: 100.0%  File 1/3"}},
        {"add", LogLine::input("b"), {"Progress: 100.0%  File 1/3", "Processing: b"}},
        {"add", progress(0.0625, 2, 3), {"Progress: 100.0%  File 1/3", "Processing: b", "Progress: 6.3%  File 2/3"}},
        {"append",
         LogLine::job("Progress: by hand"),
         {"Progress: 100.0%  File 1/3", "Processing: b", "Progress: 6.3%  File 2/3", "Progress: by hand"}},
        {"complete",
         {},
         {"Progress: 100.0%  File 1/3", "Processing: b", "Progress: 6.3%  File 2/3", "Progress: by hand"}},
        {"add",
         progress(0.5, 2, 3),
         {"Progress: 100.0%  File 1/3", "Processing: b", "Progress: 6.3%  File 2/3", "Progress: by hand",
          "Progress: 50.0%  File 2/3"}},
    };
    for (const Step& step : steps) {
        const QString action(step.action);
        if (action == "add")
            log.add(step.line);
        else if (action == "append")
            log.append(step.line);
        else
            log.completeProgress();
        EXPECT_EQ(log.texts(), step.expected) << step.action << " " << step.line.text.toStdString();
    }
    // The completing step that alters no text is counted too, so listeners may be told of a change
    // when the lines are the same.
    EXPECT_EQ(changes.count(), std::size(steps)) << "one change per step";
    EXPECT_EQ(log.at(4).kind, LogLine::Kind::progress);
    EXPECT_DOUBLE_EQ(log.at(4).progress.fileFraction, 0.5);
}

// The engine's warning ends the replacing at 37.5%, which stays as it was, and 40% starts a new
// line. The next input completes that one to 100% before its own line is added. Appending the
// cancel line completes nothing, so the log still shows that the second file stopped at 10%.
TEST(OutputLog, JobLinesFollowTheProgressRulesAndOtherLinesDoNot) {
    OutputLog log;
    for (const LogLine& line :
         {LogLine::job("Tessaly 1 \u2014 create"), LogLine::input("/a.cue"), LogLine::job("Compressing..."),
          progress(0.125, 1, 2), progress(0.375, 1, 2), LogLine::engine("warning: odd pregap", 2), progress(0.4, 1, 2),
          LogLine::input("/b.cue"), progress(0.1, 2, 2)})
        log.add(line);
    log.append(LogLine::cancelled());
    EXPECT_EQ(log.texts(),
              QStringList({"Tessaly 1 \u2014 create", "Processing: /a.cue", "Compressing...",
                           "Progress: 37.5%  File 1/2", "warning: odd pregap", "Progress: 100.0%  File 1/2",
                           "Processing: /b.cue", "Progress: 10.0%  File 2/2", "Cancelled by user."}));
    EXPECT_EQ(log.at(1).path(), u"/a.cue");
    log.clear();
    EXPECT_TRUE(log.isEmpty());
}

// A second status replaces the first, and clearing removes it without touching "Done.".
TEST(OutputLog, AStatusNotePassesWithoutTakingTheLinesAboveIt) {
    OutputLog log;
    log.append(QStringLiteral("Done."));
    log.setStatus(QStringLiteral("Listing\u2026 1,000 files"));
    log.setStatus(QStringLiteral("Listing\u2026 2,000 files"));
    EXPECT_EQ(log.texts(), QStringList({"Done.", "Listing\u2026 2,000 files"}));
    log.clearStatus();
    EXPECT_EQ(log.texts(), QStringList({"Done."}));
    log.clearStatus();
    EXPECT_EQ(log.texts(), QStringList({"Done."})) << "only a status is taken away";

    log.setStatus(QStringLiteral("Listing\u2026 3 files"));
    log.append(QStringLiteral("No input files."));
    log.setStatus(QStringLiteral("Listing\u2026 4 files"));
    // A line appended after a status makes that status a lasting one: the next status gets a new
    // line at the end, and "3 files" remains.
    EXPECT_EQ(log.texts(), QStringList({"Done.", "Listing\u2026 3 files", "No input files.", "Listing\u2026 4 files"}));
}
