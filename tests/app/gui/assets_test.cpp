/*
 * Checks that four pictures load from the application's resources at 960 x 960 with a transparent
 * corner, and that the desktop identity sets a file name and a window icon that serves six sizes.
 * The picture test is parameterised by resource path, so one bad picture fails alone.
 */
#include "theme/app_assets.h"
#include "theme/desktop_identity.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace {

class ButtonImage : public ::testing::TestWithParam<const char*> {};

TEST_P(ButtonImage, LoadsFromItsResourcePathAt960Pixels) {
    // Called in each parameter's run, so no case depends on another having run first.
    AppAssets::init();
    const QImage image(QString::fromUtf8(GetParam()));
    ASSERT_FALSE(image.isNull()) << GetParam();
    EXPECT_EQ(image.size(), QSize(960, 960));
    // Rounded corners: the corner pixel is transparent, the centre opaque.
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(480, 480)), 255);
}

INSTANTIATE_TEST_SUITE_P(Operations, ButtonImage,
                         ::testing::Values(":/assets/CHD read Icon1.png", ":/assets/CHDcomp Icon1.png",
                                           ":/assets/Marlow-Title.png", ":/assets/CHD hash Icon1.png"));

TEST(DesktopIdentity, SetsTheDesktopFileNameAndAWindowIconInEverySize) {
    DesktopIdentity::apply(*qGuiApp);
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("tessaly"));
    const QIcon icon = QGuiApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    // QIcon may hand back a smaller pixmap than asked for, so each size is compared exactly.
    for (int size : {16, 32, 48, 64, 128, 256})
        EXPECT_EQ(icon.pixmap(QSize(size, size)).size(), QSize(size, size)) << size;
}

} // namespace
