/*
 * Tests the theme from the colour arithmetic up to the live application. The first tests build
 * schemes from the seed and compare them with fixed values, tone rules and contrast limits, then
 * check that palette and style sheet carry those values. The controller tests install a controller
 * on qApp and read the result back from the application's palette and style sheet. State there is
 * process-wide, so the fixture with a private bus puts a controller without a bus back when it
 * ends. Waits run the event loop, which animations and bus signals need to make progress.
 */
#include "theme/color_math.h"
#include "theme/desktop_color_scheme.h"
#include "theme/hct.h"
#include "theme/material_scheme.h"
#include "theme/theme_controller.h"
#include "theme/theme_palette.h"
#include "theme/theme_roles.h"
#include "theme/theme_style_sheet.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Polls the condition while the event loop runs, returns as soon as it holds and gives up with
// false after 5 seconds.
bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 5000);
}

// Drops the alpha byte and uses upper case, as the reference values do: 0xFF2196F3 becomes
// "#2196F3".
QString hex(uint32_t argb) {
    return QColor::fromRgba(argb).name(QColor::HexRgb).toUpper();
}

// A bus connection that is never connected: the controller must fall back silently.
QDBusConnection noBus() {
    return QDBusConnection(QStringLiteral("tessaly-theme-test-no-bus"));
}

// --- Scheme values ---------------------------------------------------------------------------------

struct ReferenceRole {
    bool dark;
    const char* role;
    uint32_t MaterialScheme::*member;
    const char* expected;
};

class SchemeReference : public ::testing::TestWithParam<ReferenceRole> {};

// Runs once per row. For REF(false, primary, "#36618E") it builds the light scheme, reads its
// primary through the member pointer and compares the six hex digits.
TEST_P(SchemeReference, MatchesThePublishedValueForTheSeed) {
    const ReferenceRole& ref = GetParam();
    const MaterialScheme scheme = MaterialScheme::tonalSpot(MaterialScheme::kSeed, ref.dark);
    EXPECT_EQ(hex(scheme.*ref.member), QString::fromLatin1(ref.expected))
        << (ref.dark ? "dark " : "light ") << ref.role;
}

// Writes the role once and uses it twice: REF(true, error, "#FFB4AB") gives the name "error" for
// messages and &MaterialScheme::error for the lookup.
#define REF(dark, role, value)                                                                                         \
    ReferenceRole {                                                                                                    \
        dark, #role, &MaterialScheme::role, value                                                                      \
    }
INSTANTIATE_TEST_SUITE_P(Seed2196F3, SchemeReference,
                         ::testing::Values(REF(false, primary, "#36618E"), REF(false, onPrimary, "#FFFFFF"),
                                           REF(false, primaryContainer, "#D1E4FF"),
                                           REF(false, secondaryContainer, "#D7E3F7"), REF(false, surface, "#F8F9FF"),
                                           REF(false, onSurface, "#191C20"), REF(false, onSurfaceVariant, "#43474E"),
                                           REF(false, outline, "#73777F"),
                                           REF(false, surfaceContainerHighest, "#E1E2E8"), REF(false, error, "#BA1A1A"),
                                           REF(true, primary, "#A0CAFD"), REF(true, onPrimary, "#003258"),
                                           REF(true, primaryContainer, "#194975"),
                                           REF(true, secondaryContainer, "#3B4858"), REF(true, surface, "#111418"),
                                           REF(true, onSurface, "#E1E2E8"), REF(true, onSurfaceVariant, "#C3C7CF"),
                                           REF(true, outline, "#8D9199"), REF(true, surfaceContainerHighest, "#32353A"),
                                           REF(true, error, "#FFB4AB")),
                         [](const ::testing::TestParamInfo<ReferenceRole>& info) {
                             // Test names must be unique within the suite. Each role occurs once
                             // per scheme, so the prefix keeps light_primary and dark_primary
                             // apart.
                             return std::string(info.param.dark ? "dark_" : "light_") + info.param.role;
                         });
#undef REF

// The offset of 5.0 goes with a luminance scale of 0 to 100: white on black gives (100 + 5) / (0 +
// 5) = 21. Taking max and min makes the order of the arguments irrelevant.
double contrastRatio(uint32_t a, uint32_t b) {
    const double ya = ColorMath::xyzFromArgb(a)[1], yb = ColorMath::xyzFromArgb(b)[1];
    return (std::max(ya, yb) + 5.0) / (std::min(ya, yb) + 5.0);
}

// Every role not covered by the references: right tone, right hue family, and every text role readable
// on its container (at least 4.5:1, the standard-contrast target).
TEST(MaterialScheme, EveryRoleHasItsToneAndTextRolesContrastWithTheirContainers) {
    struct ToneRule {
        uint32_t MaterialScheme::*member;
        double light, dark;
    };
    const ToneRule tones[] = {
        {&MaterialScheme::onPrimaryContainer, 10, 90},
        {&MaterialScheme::inversePrimary, 80, 40},
        {&MaterialScheme::secondary, 40, 80},
        {&MaterialScheme::onSecondaryContainer, 10, 90},
        {&MaterialScheme::tertiary, 40, 80},
        {&MaterialScheme::tertiaryContainer, 90, 30},
        {&MaterialScheme::errorContainer, 90, 30},
        {&MaterialScheme::surfaceVariant, 90, 30},
        {&MaterialScheme::surfaceDim, 87, 6},
        {&MaterialScheme::surfaceBright, 98, 24},
        {&MaterialScheme::surfaceContainerLowest, 100, 4},
        {&MaterialScheme::surfaceContainerLow, 96, 10},
        {&MaterialScheme::surfaceContainer, 94, 12},
        {&MaterialScheme::surfaceContainerHigh, 92, 17},
        {&MaterialScheme::inverseSurface, 20, 90},
        {&MaterialScheme::inverseOnSurface, 95, 20},
        {&MaterialScheme::outlineVariant, 80, 30},
        {&MaterialScheme::shadow, 0, 0},
    };
    struct Pair {
        uint32_t MaterialScheme::*text;
        uint32_t MaterialScheme::*background;
    };
    const Pair pairs[] = {
        {&MaterialScheme::onPrimary, &MaterialScheme::primary},
        {&MaterialScheme::onPrimaryContainer, &MaterialScheme::primaryContainer},
        {&MaterialScheme::onSecondary, &MaterialScheme::secondary},
        {&MaterialScheme::onSecondaryContainer, &MaterialScheme::secondaryContainer},
        {&MaterialScheme::onTertiary, &MaterialScheme::tertiary},
        {&MaterialScheme::onTertiaryContainer, &MaterialScheme::tertiaryContainer},
        {&MaterialScheme::onError, &MaterialScheme::error},
        {&MaterialScheme::onErrorContainer, &MaterialScheme::errorContainer},
        {&MaterialScheme::onSurface, &MaterialScheme::surface},
        {&MaterialScheme::onSurfaceVariant, &MaterialScheme::surfaceContainerHighest},
        {&MaterialScheme::inverseOnSurface, &MaterialScheme::inverseSurface},
        {&MaterialScheme::primary, &MaterialScheme::surface},
        {&MaterialScheme::error, &MaterialScheme::surface},
    };
    const double seedHue = Hct::fromArgb(MaterialScheme::kSeed).hue();
    for (bool dark : {false, true}) {
        const MaterialScheme s = MaterialScheme::tonalSpot(MaterialScheme::kSeed, dark);
        // The tolerance of 0.5 absorbs the rounding to 8-bit channels. surfaceDim, for example,
        // has to come out near 87 in light and near 6 in dark.
        for (const ToneRule& rule : tones)
            EXPECT_NEAR(Hct::fromArgb(s.*rule.member).tone(), dark ? rule.dark : rule.light, 0.5)
                << (dark ? "dark " : "light ") << hex(s.*rule.member).toStdString();
        for (const Pair& pair : pairs)
            EXPECT_GE(contrastRatio(s.*pair.text, s.*pair.background), 4.5)
                << (dark ? "dark " : "light ") << hex(s.*pair.text).toStdString() << " on "
                << hex(s.*pair.background).toStdString();
        EXPECT_NEAR(Hct::fromArgb(s.secondary).hue(), seedHue, 3.0);
        // Tertiary lies 60 degrees further round. The sum can pass 360, so it is wrapped before
        // comparing: a seed hue of 320 would give 20, not 380.
        EXPECT_NEAR(Hct::fromArgb(s.tertiary).hue(), ColorMath::sanitizeDegrees(seedHue + 60.0), 3.0);
        EXPECT_EQ(s.surfaceTint, s.primary);
        EXPECT_EQ(s.scrim, 0xFF000000u);
    }
}

// The solver must find in-gamut colours again from their own coordinates, and keep hue and tone when
// asked for more chroma than sRGB has.
TEST(Hct, SolvesBackToTheSameColourAndClampsChromaAtTheGamut) {
    for (uint32_t argb : {0xFF2196F3u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF7F7F7Fu, 0xFF123456u,
                          0xFFFEDCBAu, 0xFF000000u, 0xFFFFFFFFu, 0xFF4CAF50u}) {
        const Hct hct = Hct::fromArgb(argb);
        EXPECT_EQ(hex(Hct::from(hct.hue(), hct.chroma(), hct.tone()).toArgb()), hex(argb));
    }
    // A chroma of 200 cannot be met at this hue and tone, so chroma is what has to give: tone must
    // stay within 0.5 and hue within 2 degrees.
    const Hct vivid = Hct::from(120.0, 200.0, 60.0);
    EXPECT_NEAR(vivid.tone(), 60.0, 0.5);
    EXPECT_NEAR(vivid.hue(), 120.0, 2.0);
    EXPECT_LT(vivid.chroma(), 200.0);
}

TEST(MaterialScheme, BlendStartsAndEndsExactlyOnItsSchemes) {
    const MaterialScheme light = MaterialScheme::tonalSpot(MaterialScheme::kSeed, false);
    const MaterialScheme dark = MaterialScheme::tonalSpot(MaterialScheme::kSeed, true);
    const MaterialScheme mid = MaterialScheme::blend(light, dark, 0.5);
    for (const MaterialScheme::Role& role : MaterialScheme::roles()) {
        EXPECT_EQ(MaterialScheme::blend(light, dark, 0.0).*role.member, light.*role.member) << role.name;
        EXPECT_EQ(MaterialScheme::blend(light, dark, 1.0).*role.member, dark.*role.member) << role.name;
        const QColor a = QColor::fromRgba(light.*role.member), b = QColor::fromRgba(dark.*role.member),
                     m = QColor::fromRgba(mid.*role.member);
        // Doubling avoids fractions. With greens of 10 and 13 the sum is 23, and a middle of 11 or
        // 12 gives 22 or 24, so a difference of 1 is the rounding allowed.
        EXPECT_LE(std::abs(2 * m.green() - a.green() - b.green()), 1) << role.name;
    }
}

// --- Palette and style sheet -------------------------------------------------------------------------

TEST(ThemePalette, SlotsHoldTheRolesInActiveAndInactiveWindows) {
    for (bool dark : {false, true}) {
        const MaterialScheme s = MaterialScheme::tonalSpot(MaterialScheme::kSeed, dark);
        QPalette palette = ThemePalette::fromScheme(s);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            // Lookups without an explicit group read the current one. It is set before the table
            // below is built, because the table's entries are read from the palette at that
            // moment.
            palette.setCurrentColorGroup(group);
            const std::pair<QColor, uint32_t> roleSlots[] = {
                {ThemeRoles::primary(palette), s.primary},
                {ThemeRoles::onPrimary(palette), s.onPrimary},
                {ThemeRoles::surface(palette), s.surface},
                {ThemeRoles::onSurface(palette), s.onSurface},
                {ThemeRoles::onSurfaceVariant(palette), s.onSurfaceVariant},
                {ThemeRoles::surfaceContainerHighest(palette), s.surfaceContainerHighest},
                {ThemeRoles::outline(palette), s.outline},
                {ThemeRoles::outlineVariant(palette), s.outlineVariant},
                {ThemeRoles::secondaryContainer(palette), s.secondaryContainer},
                {ThemeRoles::onSecondaryContainer(palette), s.onSecondaryContainer},
                {ThemeRoles::inverseSurface(palette), s.inverseSurface},
                {ThemeRoles::inverseOnSurface(palette), s.inverseOnSurface},
                {ThemeRoles::error(palette), s.error},
                {palette.color(QPalette::Base), s.surface},
                {palette.color(QPalette::Text), s.onSurface},
            };
            for (const auto& [actual, expected] : roleSlots)
                EXPECT_EQ(actual.rgba(), expected) << hex(expected).toStdString();
        }
    }
}

TEST(ThemeStyleSheet, ResolvesEveryColourToken) {
    const MaterialScheme dark = MaterialScheme::tonalSpot(MaterialScheme::kSeed, true);
    const QString sheet = ThemeStyleSheet::build(dark);
    // A token left in place would show as a brace directly followed by a letter, such as
    // {primary}. The blocks of the sheet must therefore keep whitespace or a line break after
    // their opening brace.
    EXPECT_FALSE(sheet.contains(QRegularExpression(QStringLiteral(R"(\{[A-Za-z])")))) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(QColor::fromRgba(dark.primary).name()));
    EXPECT_TRUE(sheet.contains(QColor::fromRgba(dark.surfaceContainerHigh).name()));
    // The scrim role is itself black, so a sheet that wrote it out in this form would fail here
    // too.
    EXPECT_FALSE(sheet.contains(QStringLiteral("#000000"))) << "an unknown role resolved to black";
}

// --- Controller ------------------------------------------------------------------------------------

void expectPaletteIs(const MaterialScheme& s) {
    // Reads both places the controller writes to: five roles come from the palette, and
    // surfaceContainerHigh is looked up in the style sheet, so a palette updated without its sheet
    // is caught.
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(ThemeRoles::primary(palette).rgba(), s.primary);
    EXPECT_EQ(ThemeRoles::surface(palette).rgba(), s.surface);
    EXPECT_EQ(ThemeRoles::onSurface(palette).rgba(), s.onSurface);
    EXPECT_EQ(ThemeRoles::surfaceContainerHighest(palette).rgba(), s.surfaceContainerHighest);
    EXPECT_EQ(ThemeRoles::outline(palette).rgba(), s.outline);
    EXPECT_TRUE(qApp->styleSheet().contains(QColor::fromRgba(s.surfaceContainerHigh).name()));
}

TEST(ThemeController, WithoutABusStartsLightAndForcedModesAnimateToTheExactScheme) {
    ThemeController* theme = ThemeController::install(*qApp, noBus());
    EXPECT_FALSE(theme->isDark());
    EXPECT_FALSE(theme->isAnimating());
    expectPaletteIs(ThemeController::scheme(false));
    EXPECT_EQ(QApplication::style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing), 12) << "MaterialStyle is in use";

    int finished = 0;
    QObject::connect(theme, &ThemeController::transitionFinished, [&finished] { ++finished; });
    // The mode decides isDark at once, while the colours follow over the length of the transition.
    // isDark therefore tells the target and shownScheme what is on screen.
    theme->setMode(ThemeController::Mode::Dark);
    EXPECT_TRUE(theme->isDark());
    EXPECT_TRUE(theme->isAnimating());
    ASSERT_TRUE(waitFor([&] { return !theme->isAnimating(); }));
    EXPECT_EQ(finished, 1);
    expectPaletteIs(ThemeController::scheme(true));

    // Reversing mid-way starts from the colours on screen and still lands exactly.
    theme->setMode(ThemeController::Mode::Light);
    // Waits until the surface has left its dark value, so the next change arrives with the
    // transition under way.
    ASSERT_TRUE(waitFor([&] { return theme->shownScheme().surface != ThemeController::scheme(true).surface; }));
    theme->setMode(ThemeController::Mode::Dark);
    // With no bus the desktop counts as light, as at the start, so this turns the transition round
    // once more and light is where it must end.
    theme->setMode(ThemeController::Mode::FollowDesktop);
    ASSERT_TRUE(waitFor([&] { return !theme->isAnimating(); }));
    expectPaletteIs(ThemeController::scheme(false));
    EXPECT_FALSE(theme->isDark());
}

TEST(DesktopColorScheme, ReadsThePortalValueWhateverItsWrapping) {
    const auto wrapped = [](const QVariant& v) {
        return QVariant::fromValue(QDBusVariant(v));
    };
    // 1 means dark and 2 light. 0, an unlisted number, a string and an invalid value all give
    // nullopt, which keeps "no preference" distinct from light.
    const struct {
        QVariant value;
        std::optional<bool> expected;
    } cases[] = {
        {QVariant(uint(1)), true},
        {QVariant(uint(2)), false},
        {QVariant(uint(0)), std::nullopt},
        {QVariant(uint(7)), std::nullopt},
        {wrapped(QVariant(uint(1))), true},
        {wrapped(wrapped(QVariant(uint(2)))), false},
        {QVariant(QStringLiteral("dark")), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopColorScheme::fromPortalValue(c.value), c.expected) << c.value.typeName();
}

// The portal's Settings interface on a private bus, in both dialects: ReadOne (version 2) and the
// older Read that wraps the value in one more variant.
class FakePortal : public QDBusVirtualObject {
public:
    uint colorScheme = 1;
    // When false, ReadOne falls through to the unknown-method error, and a caller has to use Read.
    bool hasReadOne = true;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // One variant around the number. ReadOne replies with it as it is, Read puts a second
        // variant round it. The arguments are not looked at, so each setting asked for gets this
        // answer.
        const QVariant value = QVariant::fromValue(QDBusVariant(colorScheme));
        if (message.member() == QLatin1String("ReadOne") && hasReadOne)
            connection.send(message.createReply(value));
        else if (message.member() == QLatin1String("Read"))
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        else
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method")));
        // True tells Qt that the message was answered, which holds for the error reply too; false
        // would make Qt send its own error.
        return true;
    }
    void announce(const QDBusConnection& connection, uint value) {
        colorScheme = value;
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(value));
        connection.send(signal);
    }
};

// Gives each test a bus daemon of its own, so a fake portal can claim the real service name
// without touching the desktop's session bus. Where no daemon can be run, tests are skipped, not
// failed.
class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        // --nofork keeps the daemon as the child process that terminate() reaches later, and
        // --print-address makes it write its address to standard output, where SetUp reads it.
        _daemon.start(daemon,
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        // A machine that cannot run a private bus says nothing about the theme.
        if (!_daemon.waitForStarted() || !waitFor([this] { return _daemon.canReadLine(); }))
            GTEST_SKIP() << "dbus-daemon did not start: " << _daemon.readAllStandardError().toStdString();
        _address = QString::fromUtf8(_daemon.readLine()).trimmed();
    }
    void TearDown() override {
        // Runs after a skip as well, so the daemon may not be running. The connections are dropped
        // by name, matching the names the test passes to connect, before their daemon stops.
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("app"));
        if (_daemon.state() != QProcess::NotRunning) {
            _daemon.terminate();
            _daemon.waitForFinished(3000);
        }
        // Replaces the controller that listened on the private bus, so later tests start without a
        // portal.
        ThemeController::install(*qApp, noBus());
    }
    QDBusConnection connect(const QString& name) { return QDBusConnection::connectToBus(_address, name); }

    QProcess _daemon;
    QString _address;
};

TEST_F(PrivateBus, FollowsThePortalAtStartAndOnChange) {
    FakePortal portal;
    QDBusConnection portalBus = connect(QStringLiteral("portal"));
    ASSERT_TRUE(portalBus.isConnected());
    // The object is registered before the service name is claimed, so whoever finds the name can
    // already call the object.
    ASSERT_TRUE(portalBus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal));
    ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    const QDBusConnection appBus = connect(QStringLiteral("app"));
    ThemeController* theme = ThemeController::install(*qApp, appBus);
    // Checked without a wait: the portal's value 1 has to be read by the time install returns.
    EXPECT_TRUE(theme->isDark());
    expectPaletteIs(ThemeController::scheme(true));

    portal.announce(portalBus, 2);
    ASSERT_TRUE(waitFor([&] { return !theme->isDark(); }));
    ASSERT_TRUE(waitFor([&] { return !theme->isAnimating(); }));
    expectPaletteIs(ThemeController::scheme(false));

    portal.announce(portalBus, 1);
    ASSERT_TRUE(waitFor([&] { return theme->isDark(); }));
    // "No preference" falls back to the platform palette, which is light here.
    portal.announce(portalBus, 0);
    ASSERT_TRUE(waitFor([&] { return !theme->isDark(); }));

    // A forced mode wins over the desktop until the desktop is followed again.
    theme->setMode(ThemeController::Mode::Dark);
    portal.announce(portalBus, 2);
    // No change is expected, so there is no condition to wait for; 50 ms give the signal time to
    // arrive.
    QTest::qWait(50);
    EXPECT_TRUE(theme->isDark());
    // Light at once: the 2 announced during the forced mode has to count as soon as the desktop is
    // followed again.
    theme->setMode(ThemeController::Mode::FollowDesktop);
    EXPECT_FALSE(theme->isDark());

    portal.hasReadOne = false;
    // Set directly, without a signal, so a new controller can learn it only by asking. The theme
    // is light before this, so a dark result proves that Read was used and its double variant
    // unwrapped.
    portal.colorScheme = 1;
    EXPECT_TRUE(ThemeController::install(*qApp, appBus)->isDark()) << "the older Read dialect";
}

} // namespace
