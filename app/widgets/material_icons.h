#pragma once

#include <QIcon>
#include <QPalette>
#include <QString>

class QColor;
class QPainter;
class QRectF;

// Codepoints of the icons used here in the Material icon font.
enum class MaterialIcon : char16_t {
    infoOutline = 0xe88f,
    compress = 0xe94d,
    unarchive = 0xe169,
    tag = 0xe9ef,
    openInNew = 0xe89e,
    arrowBack = 0xe5c4,
    close = 0xe5cd,
    folder = 0xe2c7,
    folderSpecial = 0xe617,
    insertDriveFile = 0xe24d,
    installDesktop = 0xeb71,
    save = 0xe161,
    settings = 0xe8b8,
};

// Draws Material icons from the icon font that Debian's fonts-material-design-icons-iconfont installs.
// Where that font (or a glyph in it) is missing, a simple painted figure of the same meaning stands in,
// so an icon is never just absent.
class MaterialIcons {
public:
    // The font's family name, registering the font file with Qt on first use; empty when it is missing.
    static QString family();

    // Paints the icon filling `box` (the icon's em square, as a font icon of that pixel size would) in `color`.
    // An empty `fontFamily` paints the stand-in figure.
    static void paint(QPainter& painter, const QRectF& box, MaterialIcon icon, const QColor& color,
                      const QString& fontFamily);

    // An icon painted at draw time in the application palette's colour for `role`, so it follows theme changes.
    static QIcon icon(MaterialIcon icon, QPalette::ColorRole role = QPalette::ButtonText);

private:
    static void _paintFigure(QPainter& painter, const QRectF& box, MaterialIcon icon, const QColor& color);
};
