/*
 * Checks that an application object already exists when a test runs.
 */
#include <QApplication>

#include <gtest/gtest.h>

TEST(AppGui, RunsUnderAGuiApplication) {
    EXPECT_NE(qApp, nullptr);
}
