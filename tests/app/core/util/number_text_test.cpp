/*
 * Checks the text forms of numbers, byte counts and durations against tables of fixed examples.
 */
#include "../../qt_printers.h"
#include "services/util/number_text.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(NumberText, GroupsDigitsByThreeWhateverTheLocale) {
    const std::pair<qint64, QString> cases[] = {{0, "0"},         {999, "999"},        {1000, "1,000"},
                                                {1492, "1,492"},  {100000, "100,000"}, {1234567, "1,234,567"},
                                                {-1234, "-1,234"}};
    for (const auto& [number, text] : cases)
        EXPECT_EQ(NumberText::grouped(number), text) << number;
    EXPECT_EQ(NumberText::byteCount(1474560), "1,474,560 bytes");
}

// The unit changes at 1 second, 1 minute and 1 hour. Remainders are cut, not rounded: 3'599'999 ms
// stays 59 min 59 s. 7'620'000 ms is 127 minutes, so 2 h 07 min, padded to two digits.
TEST(NumberText, Durations) {
    const std::pair<qint64, QString> cases[] = {
        {0, "0 ms"},
        {999, "999 ms"},
        {1000, "1.0 s"},
        {59'949, "59.9 s"},
        {60'000, "1 min 00 s"},
        {3'599'999, "59 min 59 s"},
        {3'600'000, "1 h 00 min"},
        {7'620'000, "2 h 07 min"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(NumberText::duration(ms), text) << ms;
}

} // namespace
