/*
 * Drives a Switch with synthetic clicks and a key press, first bare, then as a titled row with a
 * subtitle. The tests share nothing, and each reads the result straight after the event because
 * QTest delivers it synchronously.
 */
#include "widgets/switch.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(Switch, ClicksAndTheSpaceKeyToggleItAndReportEveryChange) {
    Switch plain;
    plain.show();
    QSignalSpy toggled(&plain, &QAbstractButton::toggled);
    EXPECT_TRUE(plain.isCheckable());
    EXPECT_FALSE(plain.isChecked());

    QTest::mouseClick(&plain, Qt::LeftButton, {}, plain.rect().center());
    EXPECT_TRUE(plain.isChecked());
    QTest::mouseClick(&plain, Qt::LeftButton, {}, plain.rect().center());
    EXPECT_FALSE(plain.isChecked());
    plain.setFocus();
    QTest::keyClick(&plain, Qt::Key_Space);
    EXPECT_TRUE(plain.isChecked());

    // The three changes above are one signal each; the at() calls below need all three entries to
    // exist.
    ASSERT_EQ(toggled.count(), 3);
    EXPECT_EQ(toggled.at(0).at(0).toBool(), true);
    EXPECT_EQ(toggled.at(1).at(0).toBool(), false);
    EXPECT_EQ(toggled.at(2).at(0).toBool(), true);
}

TEST(Switch, AsASettingsRowItsTitleIsPartOfTheTarget) {
    Switch row(QStringLiteral("Split BIN files"));
    row.setSubtitle(QStringLiteral("Extract to per-track BIN files"));
    row.resize(row.sizeHint());
    row.show();
    EXPECT_GT(row.sizeHint().width(), Switch().sizeHint().width());
    EXPECT_EQ(row.subtitle(), QStringLiteral("Extract to per-track BIN files"));

    // Four pixels from the left edge at mid-height, so the hit lies far from the row's centre.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(4, row.height() / 2));
    EXPECT_TRUE(row.isChecked());
    row.setChecked(false);
    EXPECT_FALSE(row.isChecked());
    row.setEnabled(false);
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(4, row.height() / 2));
    EXPECT_FALSE(row.isChecked());
}

} // namespace
