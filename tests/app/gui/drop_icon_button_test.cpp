/*
 * Sends drag and drop events to the button by hand and checks what reaches its callback, how it
 * highlights and grows, what it paints and how it names itself. The fixture records each callback
 * in drops and owns the buttons it makes, so a test sends events and then reads drops. Tests of
 * the growth create a ManualAnimationClock before the button and advance it in milliseconds, which
 * lets them compare scales at exact moments without waiting. The default asset is a missing file,
 * so a button shows its fallback picture unless a test supplies an image.
 */
#include "../qt_printers.h"
#include "../raw_uri_list.h"
#include "ease_out.h"
#include "manual_animation_clock.h"
#include "test_palette.h"

#include "theme/theme_roles.h"
#include "widgets/drop_icon_button.h"
#include "widgets/material_icons.h"

#include <QAccessible>
#include <QDir>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One recorded callback, holding the operation the button passed along with the paths, so a test
// can tell a wrong operation from a wrong list.
struct Drop {
    ChdOperation operation;
    QStringList paths;
};

// Sends what the desktop shell's drag and drop delivers to a widget.
bool sendDragEnter(QWidget* target, const QMimeData* mime) {
    // A drop event starts out ignored, so a true result means that the widget accepted the drag.
    QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
    return event.isAccepted();
}

void sendDragLeave(QWidget* target) {
    QDragLeaveEvent event;
    QCoreApplication::sendEvent(target, &event);
}

void sendDrop(QWidget* target, const QMimeData* mime) {
    QDropEvent event(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

class DropIconButtonTest : public ::testing::Test {
protected:
    DropIconButton* makeButton(ChdOperation operation = ChdOperation::compress,
                               const QString& asset = QStringLiteral("assets/missing.png")) {
        auto* button = new DropIconButton(asset, operation, [this](ChdOperation op, QStringList paths) {
            drops.push_back({op, paths});
        });
        // Set by hand because the painting tests compare pixels with colours taken from this same
        // palette.
        button->setPalette(testPalette());
        owned.emplace_back(button);
        return button;
    }

    std::vector<Drop> drops;
    // Declared after drops and therefore destroyed first: the buttons go while the vector their
    // callback writes to still exists.
    std::vector<std::unique_ptr<QWidget>> owned;
};

} // namespace

TEST_F(DropIconButtonTest, ADropOfTwoFilesAndAFolderCallsBackOnceWithThreePathsInOrder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The first name sorts after the second, so a sorted list would fail the order check. The
    // space and the percent sign must survive the URL round trip: "a%track.bin" travels as
    // "a%25track.bin".
    const QString first = dir.filePath("b disc.cue"), second = dir.filePath("a%track.bin"),
                  folder = dir.filePath("more");
    QFile(first).open(QIODevice::WriteOnly);
    QFile(second).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkdir("more");
    // This file must not show up among the paths: the button hands over the folder itself and
    // leaves its contents alone.
    QFile(folder + "/inside.cue").open(QIODevice::WriteOnly);

    DropIconButton* button = makeButton(ChdOperation::extract);
    std::unique_ptr<QMimeData> mime(uriList(QUrl::fromLocalFile(first).toEncoded() + "\r\n" +
                                            QUrl::fromLocalFile(second).toEncoded() + "\r\n" +
                                            QUrl::fromLocalFile(folder).toEncoded() + "\r\n"));
    ASSERT_TRUE(sendDragEnter(button, mime.get()));
    EXPECT_TRUE(button->isHovering());
    sendDrop(button, mime.get());

    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].operation, ChdOperation::extract);
    EXPECT_EQ(drops[0].paths, QStringList({first, second, folder}));
    EXPECT_FALSE(button->isHovering());
}

TEST_F(DropIconButtonTest, OneUndecodableItemVoidsTheWholeDrop) {
    DropIconButton* button = makeButton();
    // G is not a hexadecimal digit, so %G0 is no valid escape. The first item is fine by itself,
    // which shows that one bad item discards its good neighbours too, and that no shortened list
    // is passed on.
    std::unique_ptr<QMimeData> mime(uriList("file:///ok/a.cue\r\nfile:///bad/%G0.cue\r\n"));
    // The result is not checked: whether the drag is accepted is left open, as long as the drop
    // calls nothing and ends the hover.
    sendDragEnter(button, mime.get());
    sendDrop(button, mime.get());
    EXPECT_TRUE(drops.empty());
    EXPECT_FALSE(button->isHovering());

    button->dropPaths({});
    EXPECT_TRUE(drops.empty()) << "a drop without items calls nothing";
    // A plain path passes through unchanged while a file URL is decoded, so "%20" turns into a
    // space. Finding one record here also confirms that the two drops before it left none.
    button->dropPaths({"/plain/path.cue", "file:///enc%20oded.cue"});
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].paths, QStringList({"/plain/path.cue", "/enc oded.cue"}));
}

TEST_F(DropIconButtonTest, WhileBusyItNeitherHighlightsNorTakesDrops) {
    ManualAnimationClock clock;
    DropIconButton* button = makeButton();
    button->setBusy(true);
    std::unique_ptr<QMimeData> mime(uriList("file:///x/a.cue\r\n"));

    EXPECT_FALSE(sendDragEnter(button, mime.get()));
    // This is the full growth time, so an animation started by mistake would have reached 1.3 by
    // now.
    clock.advanceBy(150);
    EXPECT_FALSE(button->isHovering());
    EXPECT_EQ(button->scale(), 1.0);
    // A drop without an accepted drag, and a direct call to dropPaths(), each have to meet the
    // busy state themselves; refusing the drag alone would not cover them.
    sendDrop(button, mime.get());
    button->dropPaths({"/x/a.cue"});
    EXPECT_TRUE(drops.empty());

    // A hover shown before the job started ends with the drop, which is then ignored.
    button->setBusy(false);
    ASSERT_TRUE(sendDragEnter(button, mime.get()));
    clock.advanceBy(150);
    // Becoming busy leaves a hover that is already shown in place. The drop that follows has to
    // end it even though its paths are ignored, or the button would stay enlarged.
    button->setBusy(true);
    EXPECT_TRUE(button->isHovering());
    sendDrop(button, mime.get());
    EXPECT_FALSE(button->isHovering());
    clock.advanceBy(150);
    EXPECT_EQ(button->scale(), 1.0);
    EXPECT_TRUE(drops.empty());
}

TEST_F(DropIconButtonTest, GrowsOverOneHundredFiftyMillisecondsAndShrinksBackFromWhereItStands) {
    ManualAnimationClock clock;
    DropIconButton* button = makeButton();
    std::unique_ptr<QMimeData> mime(uriList("file:///x/a.cue\r\n"));
    EXPECT_EQ(button->scale(), 1.0);

    ASSERT_TRUE(sendDragEnter(button, mime.get()));
    // Progress is linear in time, so 75 of 150 ms gives 0.5. The scale follows the ease-out curve
    // and is already further along: easeOut(0.5) is about 0.685, which makes the scale about
    // 1.205.
    clock.advanceBy(75);
    EXPECT_NEAR(button->scaleProgress(), 0.5, 1e-9);
    EXPECT_NEAR(button->scale(), 1.0 + 0.3 * easeOut(0.5), 1e-3);
    EXPECT_TRUE(button->isHovering());

    // Leaving halfway: back to rest in 75 ms, through the same scales in reverse.
    sendDragLeave(button);
    EXPECT_FALSE(button->isHovering());
    // Progress falls at the rate it rose: 0.5 - 45/150 = 0.2. The scale is read from the same
    // curve at 0.2, about 1.09, so there is no jump when the direction changes.
    clock.advanceBy(45);
    EXPECT_NEAR(button->scaleProgress(), 0.2, 1e-9);
    EXPECT_NEAR(button->scale(), 1.0 + 0.3 * easeOut(0.2), 1e-3);
    // Now 74 of the 75 ms have passed and the button is not yet at rest; the next millisecond must
    // land on exactly 0, not on a small remainder.
    clock.advanceBy(29);
    EXPECT_GT(button->scaleProgress(), 0.0);
    clock.advanceBy(1);
    EXPECT_EQ(button->scaleProgress(), 0.0);
    EXPECT_EQ(button->scale(), 1.0);

    ASSERT_TRUE(sendDragEnter(button, mime.get()));
    clock.advanceBy(150);
    EXPECT_DOUBLE_EQ(button->scale(), 1.3);
    clock.advanceBy(500);
    EXPECT_DOUBLE_EQ(button->scale(), 1.3) << "held while hovering";
}

TEST_F(DropIconButtonTest, TheGrownPictureOverlapsNeighboursWithoutMovingTheLayout) {
    ManualAnimationClock clock;
    QWidget window;
    window.resize(700, 400);
    window.setPalette(testPalette());
    auto* row = new QHBoxLayout(&window);
    // Without spacing the buttons touch, so the 30 pixels that a 200-pixel square gains on each
    // side at 1.3 must overlap a neighbour.
    row->setSpacing(0);
    row->addStretch(1);
    DropIconButton* buttons[3];
    for (auto*& button : buttons) {
        // This test sends no drop, so the callback can stay empty. Adding the buttons to the row
        // makes them children of the window, which deletes them; the fixture's list is not used.
        button = new DropIconButton("assets/missing.png", ChdOperation::read, {});
        button->setButtonSize(200);
        row->addWidget(button);
    }
    row->addStretch(1);
    window.show();
    // Lets the layout settle, so that the rectangle saved next is the final position and a later
    // difference can only come from the growth.
    QCoreApplication::processEvents();
    const QRect before = buttons[1]->geometry();

    std::unique_ptr<QMimeData> mime(uriList("file:///x/a.cue\r\n"));
    ASSERT_TRUE(sendDragEnter(buttons[1], mime.get()));
    clock.advanceBy(150);
    EXPECT_EQ(buttons[1]->geometry(), before);
    EXPECT_EQ(buttons[0]->geometry().right() + 1, before.left());

    // The picture is drawn above everything in the window, on a child that lets drags through.
    QWidget* picture = window.findChild<QWidget*>("DropIconButtonPicture");
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->isVisible());
    EXPECT_TRUE(picture->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Qt stacks sibling widgets in child order, so the last child lies on top.
    EXPECT_EQ(window.children().last(), picture);
    // QRect::center() rounds down: in a 260-pixel square it is pixel 129, counted from 0. Moving
    // the square by the button's centre less 129 therefore lines up the two centres.
    const QRect grown = QRect(QPoint(0, 0), QSize(260, 260)).translated(before.center() - QPoint(129, 129));
    EXPECT_TRUE(picture->geometry().contains(grown)) << "the 1.3x square fits on the picture";
    // childAt() passes over widgets that are transparent for mouse events, so it finds the button
    // beneath the picture.
    EXPECT_EQ(window.childAt(before.center()), buttons[1]) << "drops still land on the laid-out square";

    const QImage shot = window.grab().toImage();
    const QColor primary = ThemeRoles::primary(testPalette());
    // The highlight border of the grown square lies over the neighbour, 24 px left of the button's edge.
    bool bordered = false;
    // Looks at 16 columns, from 32 to 17 pixels left of the button's edge, so the border may be a
    // few pixels wide or inset without failing the test.
    for (int x = before.left() - 32; x < before.left() - 16; ++x)
        bordered |= shot.pixelColor(x, before.center().y()) == primary;
    EXPECT_TRUE(bordered);

    sendDragLeave(buttons[1]);
    clock.advanceBy(150);
    EXPECT_FALSE(picture->isVisible());
}

TEST_F(DropIconButtonTest, AMissingImageShowsTheContainerSquareWithTheOperationIconAtAThirdOfTheSize) {
    const QPalette palette = testPalette();
    const QColor container = ThemeRoles::surfaceContainerHighest(palette);
    const QColor primary = ThemeRoles::primary(palette);
    for (ChdOperation operation :
         {ChdOperation::read, ChdOperation::compress, ChdOperation::extract, ChdOperation::hash}) {
        SCOPED_TRACE(operationName(operation).toStdString());
        DropIconButton* button = makeButton(operation);
        button->setButtonSize(200);
        EXPECT_TRUE(button->showsFallback());
        const QImage shot = button->grab().toImage();
        ASSERT_EQ(shot.size(), QSize(200, 200));
        // Both points lie 12 pixels inside the middle of a side, clear of the corners and of the
        // icon, so they show the plain container colour.
        EXPECT_EQ(shot.pixelColor(12, 100), container);
        EXPECT_EQ(shot.pixelColor(100, 188), container);

        // The icon's ink is primary and stays inside the centred 64-pixel square, filling most of it.
        QRect ink;
        // Only pixels of exactly the primary colour count; blended edge pixels are left out.
        // Joining the 1 x 1 rectangles gives the bounding box of the ink.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (shot.pixelColor(x, y) == primary)
                    ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isEmpty());
        // The offset 68 is (200 - 64) / 2, which centres the icon's square in the button.
        EXPECT_TRUE(QRect(68, 68, 64, 64).contains(ink))
            << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
        EXPECT_GE(qMax(ink.width(), ink.height()), 40);
    }
}

TEST(MaterialIconsTest, PaintsASubstituteFigureWhenTheFontIsMissing) {
    EXPECT_FALSE(MaterialIcons::family().isEmpty()) << "Debian's icon font is installed here";
    for (MaterialIcon icon : {MaterialIcon::infoOutline, MaterialIcon::compress, MaterialIcon::unarchive,
                              MaterialIcon::tag, MaterialIcon::openInNew}) {
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        MaterialIcons::paint(painter, QRectF(0, 0, 64, 64), icon, Qt::red, QString());
        // Painting must be finished before the image's pixels are read.
        painter.end();
        int inked = 0;
        // The image starts fully transparent, so a high alpha can only come from the figure. More
        // than 150 of the 4096 pixels, just under 4 percent, is enough for a thin outline while a
        // blank or nearly blank result fails.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                inked += qAlpha(image.pixel(x, y)) > 200;
        EXPECT_GT(inked, 150) << int(icon);
    }
}

TEST_F(DropIconButtonTest, AnImageIsFittedWithoutEnlargingAndCentred) {
    QTemporaryDir dir;
    const QString small = dir.filePath("small.png"), large = dir.filePath("large.png");
    QImage red(100, 50, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(small));
    QImage blue(800, 400, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(large));

    // Unenlarged and centred, the 100 x 50 picture covers x 50 to 149 and y 75 to 124 of the
    // 200-pixel square. So (60, 80) lies inside it, (100, 65) above it and (40, 100) to its left.
    DropIconButton* smallButton = makeButton(ChdOperation::read, small);
    smallButton->setButtonSize(200);
    EXPECT_FALSE(smallButton->showsFallback());
    QImage shot = smallButton->grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 100), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(60, 80), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(100, 65), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(40, 100), QColor(Qt::red));

    // At a quarter of its size the 800 x 400 picture spans the full width and y 50 to 149, which
    // puts (20, 100) inside and (100, 40) above.
    DropIconButton* largeButton = makeButton(ChdOperation::read, large);
    largeButton->setButtonSize(200);
    shot = largeButton->grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 100), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(20, 100), QColor(Qt::blue));
    EXPECT_NE(shot.pixelColor(100, 40), QColor(Qt::blue)) << "aspect ratio kept: 200 x 100";
}

TEST_F(DropIconButtonTest, TakesTheSquareItIsGivenAndNamesItselfForAssistiveTools) {
    const std::pair<ChdOperation, const char*> names[] = {{ChdOperation::read, "Read"},
                                                          {ChdOperation::compress, "Create"},
                                                          {ChdOperation::extract, "Extract"},
                                                          {ChdOperation::hash, "Hash"}};
    // The name is the word for the user, not the enumerator: compress is announced as "Create".
    for (const auto& [operation, name] : names) {
        DropIconButton* button = makeButton(operation);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromLatin1(name));
        EXPECT_TRUE(accessible->text(QAccessible::Description).startsWith("Drop "));
    }

    DropIconButton* button = makeButton();
    // The exact size is kept as given, but widgets have whole pixels, and the value is cut off
    // rather than rounded: 199.5 gives 199, not 200.
    button->setButtonSize(199.5);
    EXPECT_EQ(button->buttonSize(), 199.5);
    EXPECT_EQ(button->size(), QSize(199, 199));
    EXPECT_EQ(button->sizeHint(), QSize(199, 199));
    button->setButtonSize(480);
    EXPECT_EQ(button->size(), QSize(480, 480));
}
