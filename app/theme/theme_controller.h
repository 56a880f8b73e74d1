#pragma once

#include "theme/material_scheme.h"

#include <QDBusConnection>
#include <QObject>

class QApplication;
class QVariantAnimation;
class DesktopColorScheme;

// Owns the application's look: Fusion with MaterialStyle, the palette of the current scheme (roles as
// ThemeRoles maps them) and the style sheet of ThemeStyleSheet. It follows the desktop's light/dark
// preference and animates every switch over 200 ms.
//
// Call install() once, after the QApplication exists and before the first window is shown.
class ThemeController : public QObject {
    Q_OBJECT

public:
    enum class Mode { FollowDesktop, Light, Dark };

    static constexpr int kTransitionMs = 200;

    // Installs on the session bus. The controller is a child of app; installing again replaces it.
    static ThemeController* install(QApplication& app);
    // The same, reading the desktop preference over the given bus (tests use a private one).
    static ThemeController* install(QApplication& app, const QDBusConnection& bus);

    // Light or Dark override the desktop (tests, demos); FollowDesktop goes back to it. Animated.
    void setMode(Mode mode);
    Mode mode() const { return _mode; }

    // The brightness being shown, or being animated towards.
    bool isDark() const { return _targetDark; }
    bool isAnimating() const;
    // The colours on screen right now, between the two schemes while animating.
    const MaterialScheme& shownScheme() const { return _shown; }
    static const MaterialScheme& scheme(bool dark);

signals:
    // The target brightness changed; the animation towards it has just started.
    void brightnessChanged(bool dark);
    // The animation has ended on the exact colours of the target scheme.
    void transitionFinished();

private:
    ThemeController(QApplication& app, const QDBusConnection& bus, bool platformPaletteIsDark);

    void _retarget();
    void _apply(const MaterialScheme& scheme);

    QApplication& _app;
    DesktopColorScheme* _desktop = nullptr;
    QVariantAnimation* _animation = nullptr;
    Mode _mode = Mode::FollowDesktop;
    bool _targetDark = false;
    bool _platformDark = false;
    MaterialScheme _from;
    MaterialScheme _shown;
};
