#pragma once

#include <QIcon>
#include <QPalette>

class QPainter;
class QRectF;

// Icons from the Material Design icon font (Debian's fonts-material-design-icons-iconfont).
namespace MaterialIcon {

enum Glyph : char16_t {
    arrowBack = 0xe5c4,
    close = 0xe5cd,
    compress = 0xe94d,
    folder = 0xe2c7,
    folderSpecial = 0xe617,
    infoOutline = 0xe88f,
    installDesktop = 0xeb71,
    openInNew = 0xe89e,
    save = 0xe161,
    settings = 0xe8b8,
    tag = 0xe9ef,
    unarchive = 0xe169,
};

// True when the icon font could be found (system font or the Debian font file).
bool available();

// The icon font at the given pixel size.
QFont font(int pixelSize);

// Draws the glyph centred in rect, sized to the rect's smaller side.
void paint(QPainter& painter, const QRectF& rect, Glyph glyph, const QColor& color);

// An icon drawn at paint time in the application palette's colour for `role`, so it follows theme changes.
QIcon icon(Glyph glyph, QPalette::ColorRole role = QPalette::ButtonText);

} // namespace MaterialIcon
