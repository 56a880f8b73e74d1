/*
 * Overrides a few of Fusion's metrics, hints and drawings and passes every other request on to the
 * base style. pixelMetric and the drawing helpers share the same two size constants, so the space
 * a layout reserves and the shape painted into it agree. drawPrimitive wraps each helper in a
 * painter save and restore, so the helpers may change pen, brush and render hints without putting
 * them back. Colours come from the option's palette at paint time and nothing is cached here, so a
 * palette change shows at the next repaint.
 */
#include "theme/material_style.h"

#include "theme/theme_roles.h"

#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <QStyledItemDelegate>

namespace {

constexpr int kCheckBoxSize = 18;
constexpr int kRadioSize = 20;

// Dividing by 2.0 keeps half pixels: an 18 px square in a rect 21 px wide at x = 0 starts at 1.5.
// A rect smaller than the square gives a negative offset, and the square then sticks out evenly on
// both sides.
QRectF centredSquare(const QRect& rect, int size) {
    return QRectF(rect.x() + (rect.width() - size) / 2.0, rect.y() + (rect.height() - size) / 2.0, size, size);
}

// Unselected controls use onSurfaceVariant, darkening to onSurface under the pointer.
QColor idleColor(const QStyleOption* option) {
    return option->state & QStyle::State_MouseOver ? ThemeRoles::onSurface(option->palette)
                                                   : ThemeRoles::onSurfaceVariant(option->palette);
}

void drawCheckBox(const QStyleOption* option, QPainter* p) {
    // The partly checked state counts as on here, so it gets the filled box and differs only in
    // its mark.
    const bool on = option->state & (QStyle::State_On | QStyle::State_NoChange);
    const QRectF box = centredSquare(option->rect, kCheckBoxSize);
    p->setRenderHint(QPainter::Antialiasing);
    if (!on) {
        p->setPen(QPen(idleColor(option), 2.0));
        p->setBrush(Qt::NoBrush);
        // The 2 px pen is centred on the path, so the path is inset by 1 px: 16 px of path plus
        // half a pen on each side makes the full 18 px. The filled box below has no pen and takes
        // the whole rect, so both states have the same outer size.
        p->drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
        return;
    }
    p->setPen(Qt::NoPen);
    p->setBrush(ThemeRoles::primary(option->palette));
    p->drawRoundedRect(box, 2, 2);
    p->setPen(QPen(ThemeRoles::onPrimary(option->palette), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p->setBrush(Qt::NoBrush);
    // The marks are fixed offsets within an 18 px box; they do not scale, so a change to
    // kCheckBoxSize needs new numbers here.
    const double x = box.x(), y = box.y();
    if (option->state & QStyle::State_NoChange) {
        // Square caps add half the pen width at each end, so the dash covers x + 4 to x + 14,
        // centred in the box.
        p->drawLine(QPointF(x + 5, y + 9), QPointF(x + 13, y + 9));
        return;
    }
    // Both strokes run at 45 degrees, 3.2 px down to the right and then 6.4 px up, so they meet at
    // a right angle, which the miter join keeps sharp.
    QPainterPath mark;
    mark.moveTo(x + 4.2, y + 9.2);
    mark.lineTo(x + 7.4, y + 12.4);
    mark.lineTo(x + 13.8, y + 6);
    p->drawPath(mark);
}

void drawRadio(const QStyleOption* option, QPainter* p) {
    const bool on = option->state & QStyle::State_On;
    const QRectF ring = centredSquare(option->rect, kRadioSize);
    const QColor c = on ? ThemeRoles::primary(option->palette) : idleColor(option);
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(c, 2.0));
    p->setBrush(Qt::NoBrush);
    p->drawEllipse(ring.adjusted(1, 1, -1, -1));
    if (on) {
        p->setPen(Qt::NoPen);
        p->setBrush(c);
        // These are radii: a 10 px dot inside a ring whose inner diameter is 20 - 2 * 2 = 16 px,
        // which leaves a 3 px gap all round.
        p->drawEllipse(ring.center(), 5, 5);
    }
}

void drawArrowDown(const QStyleOption* option, QPainter* p) {
    // Converting to QRectF first keeps the exact centre, as QRect::center() rounds to whole
    // pixels.
    const QPointF c = QRectF(option->rect).center();
    QPainterPath arrow;
    arrow.moveTo(c.x() - 5, c.y() - 2.5);
    arrow.lineTo(c.x() + 5, c.y() - 2.5);
    arrow.lineTo(c.x(), c.y() + 2.5);
    arrow.closeSubpath();
    p->setRenderHint(QPainter::Antialiasing);
    p->fillPath(arrow, ThemeRoles::onSurfaceVariant(option->palette));
}

} // namespace

// QProxyStyle takes ownership of the base style passed to it.
MaterialStyle::MaterialStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int MaterialStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
        // The 2 px extra leaves a 1 px margin on each side of the 18 px box.
        return kCheckBoxSize + 2;
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return kRadioSize + 2;
    case PM_LayoutLeftMargin:
    case PM_LayoutTopMargin:
    case PM_LayoutRightMargin:
    case PM_LayoutBottomMargin:
        // The wide margin applies only to layouts set on the dialog window itself; panels nested
        // inside a dialog keep the base margins. The widget may be null, which also falls through
        // to the base style.
        if (widget && widget->isWindow() && widget->inherits("QDialog"))
            return 24;
        return QProxyStyle::pixelMetric(metric, option, widget);
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing:
        return 12;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int MaterialStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const {
    if (hint == SH_ComboBox_Popup)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

// The cast also accepts subclasses of QStyledItemDelegate, so a combo box with its own styled
// delegate keeps it, and polishing again after a style change adds no second one. A new delegate
// is a child of its combo box and dies with it at the latest.
void MaterialStyle::polish(QWidget* widget) {
    // Only a styled delegate lets the style sheet give drop-down entries their height and hover layer.
    if (auto* combo = qobject_cast<QComboBox*>(widget);
        combo && !qobject_cast<QStyledItemDelegate*>(combo->itemDelegate()))
        combo->setItemDelegate(new QStyledItemDelegate(combo));
    QProxyStyle::polish(widget);
}

void MaterialStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
    switch (element) {
    case PE_IndicatorCheckBox:
    case PE_IndicatorItemViewItemCheck:
        painter->save();
        drawCheckBox(option, painter);
        painter->restore();
        return;
    case PE_IndicatorRadioButton:
        painter->save();
        drawRadio(option, painter);
        painter->restore();
        return;
    case PE_IndicatorArrowDown:
        painter->save();
        drawArrowDown(option, painter);
        painter->restore();
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}
