/*
 * Puts a notice widget over shown windows and checks its placement, its move on a window resize,
 * its removal after its time, and that a second notice takes the place of the first. The tests
 * hold notices through QPointer, which turns null when the object is destroyed, so polling
 * isNull() detects the deletion without touching a dangling pointer.
 */
#include "widgets/transient_notice.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Runs the event loop while polling, so timers and deferred deletions can take effect; returns
// false after 5000 ms.
bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 5000);
}

TEST(TransientNotice, ShowsAtTheBottomCentreOfTheWindowAndGoesAwayByItself) {
    QWidget window;
    window.resize(800, 600);
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Save"));
    layout->addWidget(button);
    window.show();

    QPointer<TransientNotice> notice = TransientNotice::showMessage(button, QStringLiteral("Settings saved"), 100);
    ASSERT_TRUE(notice);
    // The button was passed in, yet the notice must belong to the window around it.
    EXPECT_EQ(notice->parentWidget(), &window);
    EXPECT_EQ(notice->text(), QStringLiteral("Settings saved"));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(notice->focusPolicy() & Qt::TabFocus);
    EXPECT_NEAR(notice->geometry().center().x(), window.width() / 2, 1);
    EXPECT_LE(notice->geometry().bottom(), window.height());
    EXPECT_GT(notice->geometry().top(), window.height() / 2);

    window.resize(1000, 500);
    // Half of the new width of 1000; a notice that stayed put would still be centred near 400.
    EXPECT_NEAR(notice->geometry().center().x(), 500, 1);
    EXPECT_LE(notice->geometry().bottom(), 500);

    EXPECT_TRUE(waitFor([&] { return notice.isNull(); }));
}

TEST(TransientNotice, ANewNoticeReplacesTheOneShown) {
    QWidget window;
    window.resize(600, 400);
    window.show();
    QPointer<TransientNotice> first = TransientNotice::showMessage(&window, QStringLiteral("Settings saved"), 5000);
    QPointer<TransientNotice> second = TransientNotice::showMessage(&window, QStringLiteral("Settings saved"), 5000);
    EXPECT_TRUE(waitFor([&] { return first.isNull(); }));
    ASSERT_TRUE(second);
    EXPECT_EQ(window.findChildren<TransientNotice*>().size(), 1);
}

} // namespace
