// The transcript a job keeps for the files saved from it: each input's lines are taken from where the input began.
#include "services/jobs/job_transcript.h"

#include "services/lines/log_line.h"

#include "../../qt_printers.h"

#include <gtest/gtest.h>

namespace {

TEST(JobTranscript, GivesTheLinesFromAPlace) {
    JobTranscript transcript;
    for (const char* text : {"one", "two", "three"})
        transcript.add(LogLine::job(text));
    const struct {
        qsizetype first;
        QStringList lines;
    } cases[] = {
        {0, {"one", "two", "three"}},  {1, {"two", "three"}}, {2, {"three"}}, {3, {}}, {7, {}},
        {-2, {"one", "two", "three"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(transcript.linesFrom(c.first), c.lines) << c.first;
    EXPECT_EQ(transcript.lines(), cases[0].lines);
    EXPECT_EQ(transcript.size(), 3);
}

} // namespace
