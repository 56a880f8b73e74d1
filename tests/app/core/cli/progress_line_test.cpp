/*
 * Checks the text of the progress line against a clock the tests move by hand, so that speed and
 * times come out exact. A line is started for an input, updated with a message and then ended;
 * ending returns the last text without the time left, and does so once. Speed comes from the bytes
 * done, or for an archive from the same share of its file size. The clock format is also checked
 * by itself.
 */
#include "../../qt_printers.h"
#include "cli/progress_line.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

constexpr qint64 kSecond = 1000;

// One started input with a single message: the text expected while it runs, and the text expected
// when it ends.
struct Case {
    const char* name;
    qint64 archiveBytes; // -1: not an archive
    qint64 elapsedMs;
    ProgressMessage message;
    const char* update;
    const char* ended;
};

TEST(ProgressLine, SaysTheDiscItsPercentSpeedAndTimesFromTheClock) {
    // 96 MB/s for 72 s, 41.9 % done: 100 s left.
    const qint64 done = 96'000'000LL * 72;
    // In the first case 6,912,000,000 bytes in 72 s give 96 MB/s, and 72 × 0.581 / 0.419 is about
    // 99.8 s, shown as 1:40. In the archive case half of 700,000,000 bytes in 10 s gives 35 MB/s,
    // whatever the message's own byte counts say.
    const Case cases[] = {
        {"the example",
         -1,
         72 * kSecond,
         {0.12, 3, 20, 0.419, done, qint64(double(done) / 0.419)},
         "Disc 3 of 20  41.9 %  96 MB/s  1:12 elapsed, 1:40 left",
         "Disc 3 of 20  41.9 %  96 MB/s  1:12 elapsed"},
        {"under a second: no speed yet",
         -1,
         999,
         {0.0, 1, 1, 0.5, 500, 1000},
         "Disc 1 of 1  50.0 %",
         "Disc 1 of 1  50.0 %"},
        {"nothing done: no speed",
         -1,
         5 * kSecond,
         {0.0, 2, 2, 0.0, 0, 1000},
         "Disc 2 of 2  0.0 %",
         "Disc 2 of 2  0.0 %"},
        {"slow: one decimal",
         -1,
         10 * kSecond,
         {0.5, 1, 1, 0.5, 42'000'000, 84'000'000},
         "Disc 1 of 1  50.0 %  4.2 MB/s  0:10 elapsed, 0:10 left",
         "Disc 1 of 1  50.0 %  4.2 MB/s  0:10 elapsed"},
        {"done: nothing left",
         -1,
         4 * kSecond,
         {1.0, 1, 1, 1.0, 400'000'000, 400'000'000},
         "Disc 1 of 1  100.0 %  100 MB/s  0:04 elapsed",
         "Disc 1 of 1  100.0 %  100 MB/s  0:04 elapsed"},
        {"hours",
         -1,
         3723 * kSecond,
         {0.5, 1, 1, 0.25, 3'723'000'000, 14'892'000'000},
         "Disc 1 of 1  25.0 %  1.0 MB/s  1:02:03 elapsed, 3:06:09 left",
         "Disc 1 of 1  25.0 %  1.0 MB/s  1:02:03 elapsed"},
        {"archive: a share of its file",
         700'000'000,
         10 * kSecond,
         {0.5, 1, 1, 0.5, 500'000, 1'000'000},
         "Disc 1 of 1  50.0 %  35 MB/s  0:10 elapsed, 0:10 left",
         "Disc 1 of 1  50.0 %  35 MB/s  0:10 elapsed"},
    };
    for (const Case& c : cases) {
        // Shared with the clock's lambda, so adding to it moves the line's time. It starts above
        // zero so that elapsed time has to be counted from start().
        auto now = std::make_shared<qint64>(1'000'000);
        ProgressLine line([now] { return *now; });
        line.start(c.archiveBytes);
        *now += c.elapsedMs;
        EXPECT_EQ(line.update(c.message), c.update) << c.name;
        EXPECT_EQ(line.ended(), std::optional<QString>(c.ended)) << c.name;
        // A second end gives nothing, so one input cannot leave its line twice.
        EXPECT_EQ(line.ended(), std::nullopt) << "once: " << c.name;
    }
}

TEST(ProgressLine, AnInputWithoutProgressEndsWithoutALine) {
    // Started but never updated, so there is no last text to return.
    ProgressLine line([] { return qint64(0); });
    line.start();
    EXPECT_EQ(line.ended(), std::nullopt);
}

TEST(ProgressLine, ClockText) {
    // Milliseconds are cut off and not rounded, so 999 is still 0:00. Hours show only when there
    // are some: 3,723 s is 1:02:03. Negative time reads as zero.
    const std::pair<qint64, const char*> cases[] = {{0, "0:00"},        {999, "0:00"},          {7000, "0:07"},
                                                    {754'000, "12:34"}, {3'723'000, "1:02:03"}, {-5, "0:00"}};
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(ProgressLine::clockText(ms), text) << ms;
}

} // namespace
