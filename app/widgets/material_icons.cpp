/*
 * Paints icons from an icon font and falls back to line drawings, decided anew for each glyph. An
 * icon's engine picks the square and the palette colour at draw time and hands them to
 * MaterialIcons::paint() with the family found by family(). If the family is empty or lacks the
 * glyph, _paintFigure() draws a figure instead.
 */
#include "widgets/material_icons.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

namespace {
const QString kFontFile =
    QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
const QString kFamily = QStringLiteral("Material Icons");

// Holds only the icon and the role; colour and size are worked out at each paint, so one icon
// serves any size, mode and theme.
class GlyphEngine : public QIconEngine {
public:
    GlyphEngine(MaterialIcon icon, QPalette::ColorRole role) : _icon(icon), _role(role) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const QPalette::ColorGroup group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
        const qreal side = qMin(rect.width(), rect.height());
        QRectF box(0, 0, side, side);
        // Converted to QRectF first because QRect::center() works in whole pixels: for a 24 by 24
        // rect at the origin it gives 11, while QRectF gives the true middle, 12.
        box.moveCenter(QRectF(rect).center());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        MaterialIcons::paint(*painter, box, _icon, QGuiApplication::palette().color(group, _role),
                             MaterialIcons::family());
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // The pixmap starts with undefined content, which would show around the strokes.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new GlyphEngine(_icon, _role); }

private:
    MaterialIcon _icon;
    QPalette::ColorRole _role;
};

} // namespace

// The result is worked out once and kept, even when empty, so a font installed later is not
// noticed until the process restarts.
QString MaterialIcons::family() {
    // Font configuration usually knows the installed font already; register the file only when it does not.
    static const QString family = [] {
        if (QFontDatabase::hasFamily(kFamily))
            return kFamily;
        if (!QFile::exists(kFontFile))
            return QString();
        const int id = QFontDatabase::addApplicationFont(kFontFile);
        // addApplicationFont() returns -1 on failure; value(0) also turns an empty family list
        // into an empty string.
        return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    return family;
}

QIcon MaterialIcons::icon(MaterialIcon icon, QPalette::ColorRole role) {
    return QIcon(new GlyphEngine(icon, role));
}

void MaterialIcons::paint(QPainter& painter, const QRectF& box, MaterialIcon icon, const QColor& color,
                          const QString& fontFamily) {
    const QChar glyph(static_cast<char16_t>(icon));
    if (!fontFamily.isEmpty()) {
        QFont font(fontFamily);
        font.setPixelSize(qMax(1, qRound(box.height())));
        // With merging on, Qt could take a missing character from another font. These codepoints
        // are in Unicode's private use area, where another font may show something unrelated.
        font.setStyleStrategy(QFont::NoFontMerging);
        // Checked per glyph, since an installed font may lack some of the icons; those go on to
        // the painted figure.
        if (QFontMetricsF(font).inFont(glyph)) {
            painter.save();
            painter.setFont(font);
            painter.setPen(color);
            painter.drawText(box, Qt::AlignCenter, QString(glyph));
            painter.restore();
            return;
        }
    }
    _paintFigure(painter, box, icon, color);
}

void MaterialIcons::_paintFigure(QPainter& painter, const QRectF& box, MaterialIcon icon, const QColor& color) {
    // Figures on the icon font's 24-unit grid, so they sit where the glyphs would.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // The pen is scaled along with the shapes: in a box of 48 one unit is 2 pixels, so the stroke
    // of 2 units is 4 pixels wide.
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (icon) {
    case MaterialIcon::infoOutline:
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        painter.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        // The round cap turns this single point into a dot as wide as the pen, the dot of the "i".
        painter.drawPoint(QPointF(12, 7.8));
        break;
    case MaterialIcon::compress:
        painter.drawLine(QPointF(4, 10.5), QPointF(20, 10.5));
        painter.drawLine(QPointF(4, 13.5), QPointF(20, 13.5));
        // This chevron points down and the next one up, both towards the pair of bars in the
        // middle.
        painter.drawPolyline(QPolygonF({QPointF(9, 4), QPointF(12, 7), QPointF(15, 4)}));
        painter.drawPolyline(QPolygonF({QPointF(9, 20), QPointF(12, 17), QPointF(15, 20)}));
        break;
    case MaterialIcon::unarchive:
        painter.drawRoundedRect(QRectF(4, 5, 16, 15), 2, 2);
        painter.drawLine(QPointF(12, 17), QPointF(12, 10));
        // The arrow head meets the top of the shaft at (12, 10), so the arrow points up out of the
        // box.
        painter.drawPolyline(QPolygonF({QPointF(9, 13), QPointF(12, 10), QPointF(15, 13)}));
        break;
    case MaterialIcon::tag:
        painter.drawLine(QPointF(9, 4), QPointF(7.5, 20));
        painter.drawLine(QPointF(16.5, 4), QPointF(15, 20));
        painter.drawLine(QPointF(4, 9), QPointF(20, 9));
        painter.drawLine(QPointF(4, 15), QPointF(20, 15));
        break;
    case MaterialIcon::openInNew:
        // The outline is left open at the top right, where the arrow drawn next leaves the frame.
        painter.drawPolyline(
            QPolygonF({QPointF(11, 5), QPointF(5, 5), QPointF(5, 19), QPointF(19, 19), QPointF(19, 13)}));
        painter.drawLine(QPointF(11, 13), QPointF(19, 5));
        painter.drawPolyline(QPolygonF({QPointF(14, 5), QPointF(19, 5), QPointF(19, 10)}));
        break;
    case MaterialIcon::insertDriveFile:
        painter.drawPolygon(
            QPolygonF({QPointF(6, 3), QPointF(14, 3), QPointF(19, 8), QPointF(19, 21), QPointF(6, 21)}));
        painter.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
        break;
    // Also catches icons that have a codepoint but no drawing here, such as close or save.
    default: // a plain ring keeps the control recognisable as an icon
        painter.drawEllipse(QPointF(12, 12), 7, 7);
        break;
    }
    painter.restore();
}
