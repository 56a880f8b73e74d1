/*
 * Builds the palette in two passes: the first gives all three colour groups the same roles, the
 * second overwrites some Disabled entries with muted colours. The second pass must stay last, or
 * the loop would undo it. The slots are a contract with ThemeRoles, which reads the same roles
 * back, so moving a role to another slot means changing both places.
 */
#include "theme/theme_palette.h"

#include "theme/material_scheme.h"

namespace {

QColor rgb(uint32_t argb) {
    return QColor::fromRgba(argb);
}

// Disabled colours are onSurface at a fixed opacity, flattened onto the surface so that styles that
// derive shades from palette colours never see transparency.
QColor over(uint32_t surface, uint32_t layer, double opacity) {
    const QColor s = rgb(surface), l = rgb(layer);
    // Each channel moves from the surface towards the layer by the opacity: black at 0.38 over
    // white gives 0.62 in each channel. No alpha is passed, so the result is fully opaque.
    return QColor::fromRgbF(s.redF() + (l.redF() - s.redF()) * opacity,
                            s.greenF() + (l.greenF() - s.greenF()) * opacity,
                            s.blueF() + (l.blueF() - s.blueF()) * opacity);
}

} // namespace

QPalette ThemePalette::fromScheme(const MaterialScheme& s) {
    QPalette p;
    // Active and Inactive get identical colours, so a window does not change its look when it
    // loses focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, rgb(s.surface));
        p.setColor(group, QPalette::WindowText, rgb(s.onSurface));
        p.setColor(group, QPalette::Base, rgb(s.surface));
        p.setColor(group, QPalette::Text, rgb(s.onSurface));
        p.setColor(group, QPalette::AlternateBase, rgb(s.surfaceContainerHighest));
        // ThemeRoles reads this slot as onSurfaceVariant, so it colours more than placeholders:
        // MaterialStyle draws idle check boxes, idle radio buttons and drop-down arrows with it.
        p.setColor(group, QPalette::PlaceholderText, rgb(s.onSurfaceVariant));
        p.setColor(group, QPalette::Button, rgb(s.secondaryContainer));
        p.setColor(group, QPalette::ButtonText, rgb(s.onSecondaryContainer));
        p.setColor(group, QPalette::ToolTipBase, rgb(s.inverseSurface));
        p.setColor(group, QPalette::ToolTipText, rgb(s.inverseOnSurface));
        p.setColor(group, QPalette::BrightText, rgb(s.error));
        p.setColor(group, QPalette::Light, rgb(s.surfaceContainerLowest));
        p.setColor(group, QPalette::Midlight, rgb(s.outlineVariant));
        p.setColor(group, QPalette::Mid, rgb(s.outline));
        p.setColor(group, QPalette::Dark, rgb(s.outline));
        p.setColor(group, QPalette::Shadow, rgb(s.shadow));
        p.setColor(group, QPalette::Highlight, rgb(s.primary));
        p.setColor(group, QPalette::HighlightedText, rgb(s.onPrimary));
        p.setColor(group, QPalette::Link, rgb(s.primary));
        p.setColor(group, QPalette::LinkVisited, rgb(s.tertiary));
    }
    const QColor disabledText = over(s.surface, s.onSurface, 0.38);
    // Highlight and PlaceholderText are in the list because ThemeRoles reads them as primary and
    // onSurfaceVariant. Controls painted through those roles turn grey with the Disabled group,
    // without testing for the disabled state themselves.
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText, QPalette::Highlight})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Button, over(s.surface, s.onSurface, 0.12));
    // onPrimary is read from this slot, so the tick of a disabled check box appears in the surface
    // colour on its grey fill.
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, rgb(s.surface));
    return p;
}
