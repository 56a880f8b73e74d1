/*
 * Turns a light or dark decision into the application's palette and style sheet. setMode and the
 * desktop's change signal both lead to _retarget, which picks the brightness and starts the
 * animation; each step blends _from with the target scheme and hands the result to _apply. _apply
 * records what it shows in _shown, from which the next switch starts. The constructor applies its
 * first scheme directly, so start-up is not animated.
 */
#include "theme/theme_controller.h"

#include "theme/app_assets.h"
#include "theme/desktop_color_scheme.h"
#include "theme/material_style.h"
#include "theme/theme_palette.h"
#include "theme/theme_style_sheet.h"

#include <QApplication>
#include <QVariantAnimation>

namespace {

// Equal lightness counts as light.
bool isDarkPalette(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

} // namespace

ThemeController* ThemeController::install(QApplication& app) {
    return install(app, QDBusConnection::sessionBus());
}

ThemeController* ThemeController::install(QApplication& app, const QDBusConnection& bus) {
    // Once installed, the application palette is ours: keep the platform's lightness from the first install.
    bool platformDark = isDarkPalette(QApplication::palette());
    // The old controller goes before the new one is built, and takes its desktop watcher and
    // animation, which are its children, with it. Two controllers therefore never set the palette
    // in turn.
    if (ThemeController* previous = app.findChild<ThemeController*>(QString(), Qt::FindDirectChildrenOnly)) {
        platformDark = previous->_platformDark;
        delete previous;
    }
    return new ThemeController(app, bus, platformDark);
}

ThemeController::ThemeController(QApplication& app, const QDBusConnection& bus, bool platformPaletteIsDark)
    : QObject(&app), _app(app), _platformDark(platformPaletteIsDark) {
    AppAssets::init();
    QApplication::setStyle(new MaterialStyle);
    _desktop = new DesktopColorScheme(bus, platformPaletteIsDark, this);
    connect(_desktop, &DesktopColorScheme::changed, this, [this] { _retarget(); });

    _animation = new QVariantAnimation(this);
    _animation->setDuration(kTransitionMs);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // _targetDark is read at each step, not captured, so the one connection serves switches in
        // both directions.
        _apply(MaterialScheme::blend(_from, scheme(_targetDark), value.toDouble()));
    });
    // Stopping an animation midway does not emit finished, so an interrupted switch reports no end
    // of its own.
    connect(_animation, &QVariantAnimation::finished, this, [this] {
        _apply(scheme(_targetDark));
        emit transitionFinished();
    });

    _targetDark = _desktop->prefersDark();
    _apply(scheme(_targetDark));
}

// Both schemes are generated on the first call and live until the program ends, so the returned
// references stay valid and animation steps need no new generation.
const MaterialScheme& ThemeController::scheme(bool dark) {
    static const MaterialScheme light = MaterialScheme::tonalSpot(MaterialScheme::kSeed, false);
    static const MaterialScheme darkScheme = MaterialScheme::tonalSpot(MaterialScheme::kSeed, true);
    return dark ? darkScheme : light;
}

void ThemeController::setMode(Mode mode) {
    _mode = mode;
    _retarget();
}

bool ThemeController::isAnimating() const {
    return _animation->state() == QAbstractAnimation::Running;
}

void ThemeController::_retarget() {
    // Only a change of brightness counts: choosing Light while the desktop is already light stores
    // the mode but starts no animation and emits nothing.
    const bool dark = _mode == Mode::FollowDesktop ? _desktop->prefersDark() : _mode == Mode::Dark;
    if (dark == _targetDark)
        return;
    _targetDark = dark;
    emit brightnessChanged(dark);
    // A switch during a switch starts from the colours on screen, so nothing jumps.
    _animation->stop();
    // The copy has to be taken before start(), because the animation's steps overwrite _shown. A
    // switch back halfway starts from the half-blended colours and again takes the full 200 ms.
    _from = _shown;
    _animation->start();
}

void ThemeController::_apply(const MaterialScheme& s) {
    // _shown is set first, so code that reacts to the palette change and asks shownScheme() gets
    // the new colours.
    _shown = s;
    QApplication::setPalette(ThemePalette::fromScheme(s));
    _app.setStyleSheet(ThemeStyleSheet::build(s));
}
