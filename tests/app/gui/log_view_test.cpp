/*
 * Drives a LogView with synthetic mouse and key events and checks selection, copying, wrapping,
 * scrolling and its accessible texts. The fixture owns both the log and the view, which reads the
 * log through a pointer, so tests change the log and then question the view directly. Text
 * positions are pairs of line index and character offset, which pointAt turns into viewport points
 * for the mouse events.
 */
#include "../qt_printers.h"
#include "test_palette.h"

#include "services/lines/output_log.h"
#include "widgets/log_view.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class LogViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        log.setLines({"Tessaly 0.1.0", "Processing: /games/disc one.cue", "Progress: 100.0%  File 1/2", "Done."});
        view.setPalette(testPalette());
        view.resize(480, 220);
        view.setLog(&log);
        view.show();
        // Delivers the pending show and resize events, so that pointAt measures a finished layout.
        QCoreApplication::processEvents();
    }

    // The character at the end position is not selected. A failed ASSERT leaves this helper but
    // not the calling test.
    void drag(LogView::TextPosition from, LogView::TextPosition to) {
        const QPoint start = view.pointAt(from), end = view.pointAt(to);
        ASSERT_FALSE(start.isNull());
        ASSERT_FALSE(end.isNull());
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, start);
        QTest::mouseMove(view.viewport(), end);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, end);
    }

    // Declared before the view, so it is destroyed after the view that points to it.
    OutputLog log;
    LogView view;
};

} // namespace

TEST_F(LogViewTest, SelectsAcrossLinesWithThePointerAndCopies) {
    // "Processing: " is 12 characters long, so offset 12 is the first slash; offset 4 stops before
    // the full stop of "Done.".
    drag({1, 12}, {3, 4});
    EXPECT_EQ(view.selectedText(), "/games/disc one.cue\nProgress: 100.0%  File 1/2\nDone");
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "/games/disc one.cue\nProgress: 100.0%  File 1/2\nDone");

    // Dragging upwards selects the same way.
    drag({2, 3}, {0, 8});
    EXPECT_EQ(view.selectedText(), "0.1.0\nProcessing: /games/disc one.cue\nPro");

    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selectedText(), log.texts().join('\n'));

    // Offset 20 is the "i" of "disc"; the word ends at the slash before it and the space after it.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, view.pointAt({1, 20}));
    EXPECT_EQ(view.selectedText(), "disc");
}

TEST_F(LogViewTest, KeepsASelectionThroughInPlaceChangesAndDropsItWhenTheLogEmpties) {
    drag({0, 0}, {1, 10});
    QStringList changed = log.texts();
    changed[2] = QStringLiteral("Progress: 50.0%  File 2/2");
    log.setLines(changed);
    EXPECT_EQ(view.selectedText(), "Tessaly 0.1.0\nProcessing");

    log.clear();
    EXPECT_FALSE(view.hasSelection());
    EXPECT_EQ(view.selectedText(), QString());
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(view.hasSelection());
}

TEST_F(LogViewTest, DrawsMonospaceThirteenPixelTextThatWrapsWithAnAlwaysVisibleScrollbar) {
    EXPECT_EQ(view.lineFont().pixelSize(), 13);
    EXPECT_TRUE(QFontInfo(view.lineFont()).fixedPitch());
    EXPECT_TRUE(view.verticalScrollBar()->isVisible()) << "shown even when everything fits";
    EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // 12 + 20 * 12 = 252 characters, far more than one row of a 480 pixel wide view can hold.
    log.append(QStringLiteral("Processing: ") + QStringLiteral("/a/long/path").repeated(20));
    const qsizetype last = log.size() - 1;
    const QPoint head = view.pointAt({last, 0}), tail = view.pointAt({last, log.texts()[last].size() - 1});
    EXPECT_GT(tail.y(), head.y()) << "a long line wraps onto further rows";
    EXPECT_LT(tail.x(), view.viewport()->width());
}

TEST_F(LogViewTest, ScrollsByWholeLinesAndEndsWithTheLastLineAtTheBottom) {
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    log.setLines(lines);
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(40);
    EXPECT_EQ(view.firstVisibleLine(), 40);
    EXPECT_EQ(view.visibleLines().first(), "line 40");

    bar->setValue(bar->maximum());
    EXPECT_EQ(view.visibleLines().last(), "line 99");
    const QPoint lastRow = view.pointAt({99, 0});
    // The last line must lie in the bottom 20 pixels, yet still inside the viewport.
    EXPECT_GT(lastRow.y(), view.viewport()->height() - 20);
    EXPECT_LT(lastRow.y(), view.viewport()->height());

    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), 0);
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(LogViewTest, TellsAssistiveToolsItsLastLineAndTheLinesInView) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Output log");
    EXPECT_EQ(accessible->text(QAccessible::Description), "4 lines. Last line: Done.");
    EXPECT_EQ(accessible->text(QAccessible::Value), log.texts().join('\n'));

    // The interface fetched above is asked again, so its description has to follow the current
    // state of the log.
    log.clear();
    view.setEmptyText("Nothing yet");
    EXPECT_EQ(accessible->text(QAccessible::Description), "Nothing yet");
}
