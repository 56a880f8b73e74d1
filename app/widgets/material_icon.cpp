/*
 * Draws icons as glyphs of an icon font, or as a ring when the font is not found. icon() wraps a
 * glyph and a palette role in a GlyphEngine, whose painting comes back to MaterialIcon::paint();
 * that asks fontFamily(), which looks the font up on the first call and keeps the answer.
 */
#include "widgets/material_icon.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>

namespace {

const char* const kFontFile = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// The font is an unchanging resource: find it once per process.
const QString& fontFamily() {
    // A failed search is kept too: an empty family means the ring is drawn for the rest of the
    // process. The lookup needs a running QGuiApplication.
    static const QString family = [] {
        const QString system = QStringLiteral("Material Icons");
        if (QFontDatabase::families().contains(system))
            return system;
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFile));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

class GlyphEngine : public QIconEngine {
public:
    GlyphEngine(MaterialIcon::Glyph glyph, QPalette::ColorRole role) : _glyph(glyph), _role(role) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // Read at each paint and not stored, which is what lets an existing icon follow a palette
        // change.
        const QPalette palette = QGuiApplication::palette();
        const QPalette::ColorGroup group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
        MaterialIcon::paint(*painter, rect, _glyph, palette.color(group, _role));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new pixmap's content is undefined, so it is cleared before the glyph goes on top.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new GlyphEngine(_glyph, _role); }

private:
    MaterialIcon::Glyph _glyph;
    QPalette::ColorRole _role;
};

} // namespace

namespace MaterialIcon {

bool available() { return !fontFamily().isEmpty(); }

QFont font(int pixelSize) {
    QFont font(fontFamily());
    // Qt accepts only pixel sizes above zero, and a tiny rect can round to 0.
    font.setPixelSize(qMax(1, pixelSize));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void paint(QPainter& painter, const QRectF& rect, Glyph glyph, const QColor& color) {
    const qreal side = qMin(rect.width(), rect.height());
    QRectF square(0, 0, side, side);
    square.moveCenter(rect.center());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (available()) {
        painter.setFont(font(qRound(side)));
        painter.setPen(color);
        painter.drawText(square, Qt::AlignCenter, QString(QChar(glyph)));
    } else {
        // Without the font, a plain ring keeps the control recognisable as an icon.
        painter.setPen(QPen(color, qMax(1.0, side / 12)));
        // For a side of 24 the pen is 2 wide and the inset 4, giving a ring 16 across.
        painter.drawEllipse(square.adjusted(side / 6, side / 6, -side / 6, -side / 6));
    }
    painter.restore();
}

// QIcon takes ownership of the engine.
QIcon icon(Glyph glyph, QPalette::ColorRole role) { return QIcon(new GlyphEngine(glyph, role)); }

} // namespace MaterialIcon
