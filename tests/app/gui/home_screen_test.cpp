/*
 * Checks that buttons measure (width - 2) / 4 held within 120 to 480: 800 gives 199.5.
 */
#include "screens/home_screen.h"

#include <gtest/gtest.h>

TEST(HomeLayout, ButtonsAreAQuarterOfTheWidthWithinBounds) {
    const std::pair<double, double> cases[] = {{400, 120}, {482, 120}, {800, 199.5}, {1920, 479.5}, {2400, 480}};
    for (const auto& [width, size] : cases)
        EXPECT_DOUBLE_EQ(HomeScreen::buttonSizeFor(width), size) << width;
}
