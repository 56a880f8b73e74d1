#pragma once

#include <QColor>
#include <QPalette>

// Material colour roles as the theme stores them in every widget's QPalette, so widgets read their
// colours from their own palette and follow light/dark switches without any global lookup.
namespace ThemeRoles {

inline QColor primary(const QPalette& p) {
    return p.color(QPalette::Highlight);
}
inline QColor onPrimary(const QPalette& p) {
    return p.color(QPalette::HighlightedText);
}
inline QColor surface(const QPalette& p) {
    return p.color(QPalette::Window);
}
inline QColor onSurface(const QPalette& p) {
    return p.color(QPalette::WindowText);
}
inline QColor onSurfaceVariant(const QPalette& p) {
    return p.color(QPalette::PlaceholderText);
}
inline QColor surfaceContainerHighest(const QPalette& p) {
    return p.color(QPalette::AlternateBase);
}
inline QColor outline(const QPalette& p) {
    return p.color(QPalette::Mid);
}
inline QColor outlineVariant(const QPalette& p) {
    return p.color(QPalette::Midlight);
}
inline QColor secondaryContainer(const QPalette& p) {
    return p.color(QPalette::Button);
}
inline QColor onSecondaryContainer(const QPalette& p) {
    return p.color(QPalette::ButtonText);
}
inline QColor inverseSurface(const QPalette& p) {
    return p.color(QPalette::ToolTipBase);
}
inline QColor inverseOnSurface(const QPalette& p) {
    return p.color(QPalette::ToolTipText);
}
inline QColor error(const QPalette& p) {
    return p.color(QPalette::BrightText);
}

} // namespace ThemeRoles
