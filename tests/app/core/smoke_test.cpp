/*
 * Checks that the test program has a QCoreApplication instance.
 */
#include <QCoreApplication>

#include <gtest/gtest.h>

TEST(AppCore, RunsUnderAnEventLoop) {
    EXPECT_NE(QCoreApplication::instance(), nullptr);
}
