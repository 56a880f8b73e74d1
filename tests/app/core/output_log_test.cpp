/*
 * Tests an OutputLog that keeps plain strings and recognises progress by its text. Job lines go
 * through addJobLine, which replaces or completes progress as needed, while append adds a line and
 * leaves the others alone. Completing rewrites the percentage in the last line, so the tests also
 * feed it lines whose percentage cannot be read or is already above 100.
 */
#include "../qt_printers.h"
#include "services/output_log.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(OutputLog, ProgressLinesCollapseAndFinalize) {
    OutputLog log;
    QSignalSpy changes(&log, &OutputLog::changed);
    struct Step {
        const char* action; // "upsert", "append", "finalize"
        const char* line;
        QStringList expected;
    };
    // The rows build on one another in a single log. Finalizing turns 37.5% into 100.0% and keeps
    // the "File 1/3" part, but leaves 101.0% as it is, and likewise "Progress: x%", which has no
    // number to go by.
    const Step steps[] = {
        {"upsert", "Progress: 10.0%  File 1/3", {"Progress: 10.0%  File 1/3"}},
        {"upsert", "Progress: 37.5%  File 1/3", {"Progress: 37.5%  File 1/3"}},
        {"finalize", "", {"Progress: 100.0%  File 1/3"}},
        {"append", "Processing: b", {"Progress: 100.0%  File 1/3", "Processing: b"}},
        {"upsert",
         "Progress: 101.0%  File 2/3",
         {"Progress: 100.0%  File 1/3", "Processing: b", "Progress: 101.0%  File 2/3"}},
        {"finalize", "", {"Progress: 100.0%  File 1/3", "Processing: b", "Progress: 101.0%  File 2/3"}},
        {"append",
         "Progress: x%",
         {"Progress: 100.0%  File 1/3", "Processing: b", "Progress: 101.0%  File 2/3", "Progress: x%"}},
        {"finalize", "", {"Progress: 100.0%  File 1/3", "Processing: b", "Progress: 101.0%  File 2/3", "Progress: x%"}},
    };
    for (const Step& step : steps) {
        const QString action(step.action);
        if (action == "upsert")
            log.upsertProgressLine(step.line);
        else if (action == "append")
            log.append(step.line);
        else
            log.finalizeLastProgressTo100();
        EXPECT_EQ(log.lines(), step.expected) << step.action << " " << step.line;
    }
    // Two of the finalizing steps leave the lines unchanged and are still counted among the
    // changes.
    EXPECT_EQ(changes.count(), std::size(steps)) << "one change per step";
}

// With "warning: odd pregap" in between, 37.5% is no longer the last line and is kept, so 40.0%
// gets a line of its own. "Processing: /b.cue" then completes it to 100.0%. The final append
// leaves 10.0% alone, which shows how far a cancelled file came.
TEST(OutputLog, JobLinesFollowTheProgressRulesAndOtherLinesDoNot) {
    OutputLog log;
    for (const char* line : {"Tessaly 1 \u2014 create", "Processing: /a.cue", "Compressing...",
                             "Progress: 12.5%  File 1/2", "Progress: 37.5%  File 1/2", "warning: odd pregap",
                             "Progress: 40.0%  File 1/2", "Processing: /b.cue", "Progress: 10.0%  File 2/2"})
        log.addJobLine(QString::fromUtf8(line));
    log.append("Cancelled by user.");
    EXPECT_EQ(log.lines(),
              QStringList({"Tessaly 1 \u2014 create", "Processing: /a.cue", "Compressing...",
                           "Progress: 37.5%  File 1/2", "warning: odd pregap", "Progress: 100.0%  File 1/2",
                           "Processing: /b.cue", "Progress: 10.0%  File 2/2", "Cancelled by user."}));
    log.clear();
    EXPECT_TRUE(log.isEmpty());
}

// The line must begin with "Progress: ", in that case and with the space, so "Progress:12%" and "x
// Progress: 5%" give nothing. Further spaces before the number are accepted: "Progress:  7%" gives
// 7.0.
TEST(OutputLog, ReadsThePercentOfAProgressLine) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"Progress: 6.3%  File 1/2", 6.3}, {"Progress:12%", std::nullopt},   {"Progress:  7%", 7.0},
        {"progress: 5%", std::nullopt},    {"Progress: abc%", std::nullopt}, {"x Progress: 5%", std::nullopt},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(OutputLog::progressPercent(line), expected) << line;
}
