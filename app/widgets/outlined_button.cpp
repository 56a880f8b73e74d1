/*
 * Paints the whole button from palette roles, so the style adds neither a frame nor a label.
 * sizeHint() reserves fixed paddings around the icon, the gap and the label, and paintEvent()
 * centres that same group in whatever width the layout grants. Both measure the text with the
 * widget's own font and share the constants below, so a change to one has to be followed in the
 * other.
 */
#include "widgets/outlined_button.h"

#include "theme/theme_roles.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kHeight = 40;
constexpr int kIconSize = 18;
constexpr int kLeftPadding = 16;
constexpr int kRightPadding = 24;
constexpr int kGap = 8;
} // namespace

OutlinedButton::OutlinedButton(MaterialIcon icon, const QString& text, QWidget* parent)
    : QPushButton(text, parent), _icon(icon), _iconFamily(MaterialIcons::family()) {
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint on enter and leave; without it the underMouse() tint could show late or
    // stay behind.
    setAttribute(Qt::WA_Hover);
}

QSize OutlinedButton::sizeHint() const {
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // A label 100 px wide gives 16 + 18 + 8 + 100 + 24 = 166 by 40.
    return {kLeftPadding + kIconSize + kGap + textWidth + kRightPadding, kHeight};
}

void OutlinedButton::paintEvent(QPaintEvent*) {
    const QPalette& pal = palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // Disabled parts use the on-surface colour faded, as Material does, instead of a separate palette group.
    QColor content = ThemeRoles::primary(pal);
    QColor outline = ThemeRoles::outline(pal);
    if (!isEnabled()) {
        content = ThemeRoles::onSurface(pal);
        content.setAlphaF(0.38f);
        outline = ThemeRoles::onSurface(pal);
        outline.setAlphaF(0.12f);
    }
    // The half-pixel inset puts the 1 px pen on pixel centres, which keeps the outline sharp and
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    if (isEnabled() && (isDown() || underMouse() || hasFocus())) {
        QColor state = ThemeRoles::primary(pal);
        state.setAlphaF(isDown() ? 0.12f : 0.08f);
        painter.fillPath(shape, state);
    }
    painter.setPen(QPen(hasFocus() && isEnabled() ? ThemeRoles::primary(pal) : outline, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);

    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int contentWidth = kIconSize + kGap + textWidth;
    // The spare width is split evenly: at the hinted 166 px the 126 px of content starts at 20,
    // not at kLeftPadding.
    const int left = (width() - contentWidth) / 2;
    const QRectF icon(left, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    MaterialIcons::paint(painter, icon, _icon, content, _iconFamily);
    painter.setPen(content);
    painter.drawText(QRect(left + kIconSize + kGap, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}
