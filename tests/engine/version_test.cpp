/*
 * Checks that the build defines TESSALY_VERSION as a string that is not empty.
 */
#include <gtest/gtest.h>

#include <string>

TEST(EngineVersion, ComesFromTheProject) {
    EXPECT_FALSE(std::string(TESSALY_VERSION).empty());
}
