/*
 * Checks the closing lines of a job. A BatchSummary is told the outcome of each input as it
 * happens, and lines() turns the counts and the elapsed milliseconds into text.
 */
#include "../../line_texts.h"
#include "../../qt_printers.h"
#include "services/jobs/batch_summary.h"

#include <gtest/gtest.h>

TEST(BatchSummary, CreateCountsSizesTimeAndRepeatsEachFailure) {
    BatchSummary summary(ChdOperation::compress);
    // Sizes add up over the created files, in decimal units: 2,000,000,000 bytes in and
    // 800,000,000 out give 2.0 GB, 800.0 MB and 40.0%.
    summary.created(700'000'000, 300'000'000);
    summary.created(1'300'000'000, 500'000'000);
    summary.skipped();
    summary.failed("/discs/bad.cue", "Track 2: file not found");
    EXPECT_EQ(lineTexts(summary.lines(185'000)), QStringList({
                                                     "Summary: 4 inputs: 2 created, 1 skipped, 1 failed",
                                                     "Size: 2.0 GB in, 800.0 MB out (40.0%)",
                                                     "Total time: 3 min 05 s",
                                                     "Failed: /discs/bad.cue: Track 2: file not found",
                                                 }));
    // The failure line also carries its path apart from the text.
    EXPECT_EQ(summary.lines(0).last().path(), u"/discs/bad.cue");
}

// A job without failures never says "failed", which would colour its summary red.
TEST(BatchSummary, OtherOperationsCountWhatTheyDid) {
    BatchSummary hash(ChdOperation::hash);
    for (int i = 0; i < 1500; ++i)
        hash.succeeded();
    EXPECT_EQ(lineTexts(hash.lines(12'400)),
              QStringList({"Summary: 1,500 inputs: 1,500 hashed", "Total time: 12.4 s"}));
    BatchSummary onlySkipped(ChdOperation::compress);
    onlySkipped.skipped();
    onlySkipped.skipped();
    // A zero count of created files is still shown, but there is no size line when nothing was
    // created.
    EXPECT_EQ(lineTexts(onlySkipped.lines(850)),
              QStringList({"Summary: 2 inputs: 0 created, 2 skipped", "Total time: 850 ms"}));
}
