/*
 * Exercises the output panel as a whole: line colours, the empty hint, the progress bar and cancel
 * button, opening the log file, automatic scrolling and the cost of very long logs. Tests change
 * the fixture's log and then call redraw, which hands the panel its progress, running state,
 * cancel callback and log file; the panel compares line counts between redraws to decide whether
 * to scroll. Scrolling is animated, so the tests that depend on it move a ManualAnimationClock by
 * hand instead of waiting.
 */
#include "../qt_printers.h"
#include "ease_out.h"
#include "manual_animation_clock.h"
#include "test_palette.h"
#include "url_recorder.h"

#include "services/lines/output_log.h"
#include "theme/theme_roles.h"
#include "widgets/line_colors.h"
#include "widgets/log_view.h"
#include "widgets/output_display.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <limits>

namespace {

const QColor kRed = QColor::fromRgba(0xFFF44336);
const QColor kOrange = QColor::fromRgba(0xFFFF9800);
const QColor kGreen = QColor::fromRgba(0xFF4CAF50);

// GoogleTest builds a new fixture for each test, so the log, the panel and the cancel count start
// afresh every time.
class OutputDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        display.setPalette(testPalette());
        display.resize(700, 360);
        display.show();
        QCoreApplication::processEvents();
    }

    // The panel first sees the log at its first drawing.
    void redraw(double progress = 0.0, bool running = false, std::optional<QString> logFile = std::nullopt) {
        if (!_shown) {
            display.setLog(&log);
            _shown = true;
        }
        // The callback captures the fixture, and each cancel press adds one to the count that the
        // tests read.
        display.setInputs(
            progress, running, [this] { ++cancels; }, std::move(logFile));
    }

    // Changes the last line in place, as the live progress line is.
    void replaceLastLine(const QString& line) {
        // Needs at least one line in the log, because last() may not be called on an empty list.
        // The line count stays the same, so the panel has no reason to scroll.
        QStringList lines = log.texts();
        lines.last() = line;
        log.setLines(lines);
    }

    static QStringList numbered(int count, const QString& prefix = QStringLiteral("Line ")) {
        QStringList result;
        for (int i = 0; i < count; ++i)
            result.append(prefix + QString::number(i));
        return result;
    }

    OutputLog log;
    OutputDisplay display;
    int cancels = 0;

private:
    bool _shown = false;
};

} // namespace

TEST(OutputDisplayColours, EachToneHasItsColourAndOnlyPlainFollowsTheTheme) {
    const QPalette light = testPalette(false), dark = testPalette(true);
    const std::pair<LineTone, QColor> cases[] = {
        {LineTone::failure, kRed},
        {LineTone::warning, kOrange},
        {LineTone::success, kGreen},
        {LineTone::plain, ThemeRoles::onSurface(light)},
    };
    for (const auto& [tone, colour] : cases)
        EXPECT_EQ(LineColors::of(tone, light), colour) << int(tone);
    // Plain text is checked against both palettes, and the next check makes sure that the two
    // palettes really differ; otherwise following the theme would prove nothing.
    EXPECT_EQ(LineColors::of(LineTone::plain, dark), ThemeRoles::onSurface(dark));
    EXPECT_NE(ThemeRoles::onSurface(dark), ThemeRoles::onSurface(light));
    EXPECT_EQ(LineColors::of(LineTone::success, dark), kGreen);
}

TEST_F(OutputDisplayTest, WithoutLinesShowsTheHintNoScrollbarAndADisabledEditorButton) {
    redraw();
    LogView* list = display.lineList();
    EXPECT_EQ(list->lineCount(), 0);
    EXPECT_EQ(list->emptyText(), QStringLiteral("Drop files onto an operation button above to begin"));
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    EXPECT_FALSE(display.openInEditorButton()->isEnabled());
    EXPECT_FALSE(display.progressBar()->isVisible());
    EXPECT_FALSE(display.cancelButton()->isVisible());

    // The hint is drawn centred in the subdued text colour.
    const QImage shot = list->viewport()->grab().toImage();
    const QColor hint = ThemeRoles::onSurfaceVariant(testPalette());
    // Grows into the bounding box of every pixel that has exactly the hint colour. Blended pixels
    // at the glyph edges do not match and are left out, one reason for the 4 pixel tolerance
    // below.
    QRect ink;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y) == hint)
                ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.center().x(), shot.width() / 2, 4);
    EXPECT_NEAR(ink.center().y(), shot.height() / 2, 4);
}

TEST_F(OutputDisplayTest, ShowsTheBarAndCancelOnlyWhileRunning) {
    log.setLines({"Tessaly 0.1.0", "Processing: /a.cue"});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Zero, a negative value and NaN all mean that no usable progress is known. QProgressBar shows
    // a busy indicator when its minimum and maximum are both 0.
    for (double progress : {0.0, -0.25, nan}) {
        SCOPED_TRACE(progress);
        redraw(progress, true);
        EXPECT_TRUE(display.progressBar()->isVisible());
        EXPECT_EQ(display.progressBar()->maximum(), 0) << "a moving bar without a value";
        EXPECT_TRUE(display.cancelButton()->isVisible());
    }
    redraw(0.5, true);
    const QProgressBar* bar = display.progressBar();
    EXPECT_GT(bar->maximum(), 0);
    // The share is worked out from the bar's own range, so the test does not depend on the scale
    // that the panel picks.
    EXPECT_DOUBLE_EQ(double(bar->value() - bar->minimum()) / (bar->maximum() - bar->minimum()), 0.5);
    // Progress beyond 1 is held at the full bar.
    redraw(3.0, true);
    EXPECT_EQ(bar->value(), bar->maximum());

    QTest::mouseClick(display.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancels, 1);

    log.append("Done.");
    redraw(1.0, false);
    EXPECT_FALSE(display.progressBar()->isVisible());
    EXPECT_FALSE(display.cancelButton()->isVisible());
    EXPECT_EQ(display.lineList()->lineCount(), 3);
    EXPECT_TRUE(display.openInEditorButton()->isEnabled());
}

TEST_F(OutputDisplayTest, OpenInEditorHandsTheLogFileToTheDesktopOnlyWhenThereIsOne) {
    UrlRecorder desktop(QStringLiteral("file"));
    log.setLines({"No input files."});
    redraw();
    // The button depends on there being lines, not on a log file, so it can be pressed here
    // although there is nothing to open.
    ASSERT_TRUE(display.openInEditorButton()->isEnabled());
    QTest::mouseClick(display.openInEditorButton(), Qt::LeftButton);
    // Requests leave through the event loop; without this call the empty list would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(desktop.opened.isEmpty());

    // Hides the fixture's log for the rest of the test. The space and the percent sign have
    // special treatment in URLs, so the path shows whether it survives the way to a URL and back.
    const QString log = QStringLiteral("/tmp/a folder/tessaly_output_100%.txt");
    redraw(0.0, false, log);
    QTest::mouseClick(display.openInEditorButton(), Qt::LeftButton);
    EXPECT_TRUE(desktop.opened.isEmpty()) << "the request leaves after the click returns";
    // Pressed again before any events run, so two requests are waiting when the loop is next
    // processed.
    QTest::mouseClick(display.openInEditorButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(desktop.opened.size(), 2) << "each press makes a request of its own";
    EXPECT_EQ(desktop.opened[0], QUrl::fromLocalFile(log));
    EXPECT_EQ(desktop.opened[0].toLocalFile(), log);
}

TEST_F(OutputDisplayTest, ScrollsToTheEndWhenTheLineCountChangesAndOnlyThen) {
    // Installed before the first redraw, so that the scroll animations run on this clock.
    ManualAnimationClock clock;
    log.setLines(numbered(200));
    redraw();
    clock.advanceBy(200);
    QScrollBar* bar = display.lineList()->verticalScrollBar();
    EXPECT_EQ(bar->value(), 0) << "the first drawing has nothing to compare with";
    // Makes sure there is far to scroll; with a short range the checks halfway and at the end
    // would say little.
    ASSERT_GT(bar->maximum(), 150);

    // A job starts: a line more, and the bar appears above the list, shortening it after layout.
    log.append("Processing: /games/a.cue");
    redraw(0.0, true);
    EXPECT_EQ(bar->value(), 0) << "the step runs after the layout";
    clock.advanceBy(50);
    // The animation lasts 100 ms, so after 50 ms it is at easeOut(0.5) of the way. The bar holds
    // whole lines, hence a tolerance of 2.
    EXPECT_NEAR(bar->value(), bar->maximum() * easeOut(0.5), 2.0);
    clock.advanceBy(50);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(display.lineList()->visibleLines().last(), log.texts().last());

    // The live progress line replaced in place: no scrolling, even when the user has scrolled up.
    log.add(LogLine::progressOf({0.1, 1, 1, 0.1}));
    // The first progress line makes the log one line longer and so scrolls to the end; the later
    // ones take its place and leave the count unchanged.
    redraw(0.1, true);
    clock.advanceBy(100);
    log.add(LogLine::progressOf({0.2, 1, 1, 0.2}));
    redraw(0.2, true);
    clock.advanceBy(100);
    EXPECT_EQ(display.lineList()->visibleLines().last(), log.texts().last()) << "the replaced text is shown";
    // Plays the user scrolling up. The next replacement gets a full 100 ms, in which an unwanted
    // scroll would have moved the bar away from 10.
    bar->setValue(10);
    log.add(LogLine::progressOf({0.3, 1, 1, 0.3}));
    redraw(0.3, true);
    clock.advanceBy(100);
    EXPECT_EQ(bar->value(), 10);

    // A new line brings the list to its end even from there.
    log.append("Done.");
    redraw(1.0, false);
    clock.advanceBy(100);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(display.lineList()->visibleLines().last(), "Done.");

    // Emptying the log for a new job scrolls nothing and shows the hint.
    log.clear();
    redraw(0.0, true);
    clock.advanceBy(100);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(OutputDisplayTest, AMillionLinesScrollAndUpdateAtTheCostOfOneScreen) {
    ManualAnimationClock clock;
    redraw();
    LogView* list = display.lineList();
    // repaint() draws before it returns, where update() would only queue the work, so the timer
    // covers the painting itself. Nanoseconds divided by 1e6 give milliseconds.
    const auto paintMs = [list] {
        QElapsedTimer timer;
        timer.start();
        list->viewport()->repaint();
        return timer.nsecsElapsed() / 1e6;
    };
    // A change of the log and the redraw that follows it.
    const auto changeMs = [this](const std::function<void()>& change) {
        QElapsedTimer timer;
        timer.start();
        change();
        redraw(0.5, true);
        return timer.nsecsElapsed() / 1e6;
    };

    // A short log first, for comparison.
    log.setLines(numbered(10));
    redraw(0.5, true);
    clock.advanceBy(100);
    // The two variables are initialised in order, so the change is made and timed before the paint
    // that shows it.
    const double shortRedraw = changeMs([this] { replaceLastLine("Progress: 1.0%  File 1/1"); }),
                 shortPaint = paintMs();

    constexpr int kCount = 1'000'000;
    // The copies share one string's data, which keeps a million equal lines cheap to build.
    QStringList lines(kCount, QStringLiteral("Processing: /games/some disc/track.bin"));
    // Marks 100 lines each at the start, from index 500,000 and from index 999,900, so "tail 99"
    // is the very last line and each scroll position can be told by its text.
    for (int i = 0; i < 100; ++i) {
        lines[i] = QStringLiteral("head %1").arg(i);
        lines[kCount / 2 + i] = QStringLiteral("middle %1").arg(i);
        lines[kCount - 100 + i] = QStringLiteral("tail %1").arg(i);
    }
    // The list is moved in, so it must not be read after this.
    const double setMs = changeMs([&] { log.setLines(std::move(lines)); });
    clock.advanceBy(100);
    QScrollBar* bar = list->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(list->visibleLines().last(), "tail 99");
    const double endPaint = paintMs();

    const double replaceRedraw = changeMs([this] { replaceLastLine("Progress: 42.0%  File 7/9"); }),
                 replacePaint = paintMs();
    EXPECT_EQ(list->visibleLines().last(), log.texts().last());

    bar->setValue(kCount / 2);
    const double middlePaint = paintMs();
    EXPECT_EQ(list->firstVisibleLine(), kCount / 2);
    EXPECT_EQ(list->visibleLines().first(), "middle 0");
    bar->setValue(0);
    EXPECT_EQ(list->visibleLines().first(), "head 0");
    // Checked after the end, the middle and the start have all been shown, so layouts from places
    // left behind must have been dropped too.
    EXPECT_LT(list->laidOutLineCount(), 500) << "only lines near the view are laid out";

    // Appending line by line without a paint in between keeps the layouts bounded as well.
    for (int i = 0; i < 5000; ++i) {
        log.append(QStringLiteral("Line %1").arg(i));
        redraw(0.5, true);
    }
    EXPECT_LT(list->laidOutLineCount(), 500);

    // The times are printed and not checked, since they depend on the machine; the layout counts
    // above are what guards the cost.
    std::cout << "[ figures  ] 10 lines: change and redraw " << shortRedraw << " ms, paint " << shortPaint << " ms\n"
              << "[ figures  ] 1,000,000 lines: set " << setMs << " ms, paint at end " << endPaint
              << " ms, replace last line (a copy of the list): change and redraw " << replaceRedraw << " ms, paint "
              << replacePaint << " ms; paint in the middle " << middlePaint << " ms" << std::endl;
}
