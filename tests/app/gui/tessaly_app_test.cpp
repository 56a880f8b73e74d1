#include "screens/home_screen.h"
#include "screens/navigator.h"
#include "screens/settings_screen.h"
#include "screens/tessaly_app.h"
#include "services/settings/settings_store.h"

#include <QApplication>
#include <QComboBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QToolButton* toolButton(QWidget* parent, const QString& name) {
    for (QToolButton* button : parent->findChildren<QToolButton*>())
        if (button->accessibleName() == name)
            return button;
    return nullptr;
}

} // namespace

TEST(TessalyApp, OpensOnTheHomeScreenAndReturnsToTheSameOne) {
    QTemporaryDir dir;
    SettingsStore::instance().load({dir.path() + "/exe", dir.path(), dir.path() + "/support"});
    TessalyApp window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(window.windowTitle(), "Tessaly");
    Navigator* navigator = window.navigator();
    HomeScreen* home = window.homeScreen();
    EXPECT_EQ(navigator->currentWidget(), home);

    toolButton(home, "Settings")->click();
    ASSERT_EQ(navigator->depth(), 2);
    QPointer<QWidget> first = navigator->currentWidget();
    EXPECT_NE(qobject_cast<SettingsScreen*>(first.data()), nullptr);

    // Escape goes back; the settings screen is destroyed and the home screen is the same object.
    QTest::keyClick(first, Qt::Key_Escape);
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(navigator->currentWidget(), home);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 2000));

    // With the Target list open, Escape closes only the list: the screen and its unsaved edits stay.
    toolButton(home, "Settings")->click();
    ASSERT_EQ(navigator->depth(), 2);
    QComboBox* target = navigator->currentWidget()->findChild<QComboBox*>();
    ASSERT_NE(target, nullptr);
    target->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 2000));
    EXPECT_EQ(navigator->depth(), 2) << "still in Settings";
    QTest::keyClick(navigator->currentWidget(), Qt::Key_Escape);
    EXPECT_EQ(navigator->depth(), 1);

    // Each visit builds a fresh screen; Ctrl+, opens it from the keyboard and does not stack a second.
    QTest::keyClick(home, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_EQ(navigator->depth(), 2);
    QTest::keyClick(navigator->currentWidget(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_FALSE(navigator->maybePop() && navigator->maybePop()) << "the home screen is never popped";
    EXPECT_EQ(navigator->depth(), 1);

    // Close while nothing runs closes the window, and nothing keeps the process.
    QSignalSpy readyToExit(&window, &TessalyApp::readyToExit);
    toolButton(home, "Close")->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !readyToExit.isEmpty(); }, 2000));
}
