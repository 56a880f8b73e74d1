/*
 * Gives a log line's tone its colour: a fixed one for three tones, the palette's for plain lines.
 */
#include "widgets/line_colors.h"

#include "theme/theme_roles.h"

namespace {
constexpr QRgb kRed = 0xFFF44336;
constexpr QRgb kOrange = 0xFFFF9800;
constexpr QRgb kGreen = 0xFF4CAF50;
} // namespace

QColor LineColors::of(LineTone tone, const QPalette& palette) {
    switch (tone) {
    case LineTone::failure:
        return QColor::fromRgba(kRed);
    case LineTone::warning:
        return QColor::fromRgba(kOrange);
    case LineTone::success:
        return QColor::fromRgba(kGreen);
    // Leaves the switch for the return below, which also serves values outside the enumerators.
    case LineTone::plain:
        break;
    }
    return ThemeRoles::onSurface(palette);
}
