/*
 * Marks a widget with a dynamic property naming its variant and polishes it again, so that style
 * sheet rules keyed on that property take effect.
 */
#include "theme/widget_styles.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace WidgetStyles {

namespace {

void setStyleProperty(QWidget* widget, const char* name, const char* value) {
    // A null name stores an invalid QVariant, which removes the property, so Filled and Body carry
    // no mark.
    widget->setProperty(name, value ? QVariant(QString::fromLatin1(value)) : QVariant());
    // Style sheet selectors on dynamic properties are matched at polish time only.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace

void setButtonStyle(QPushButton* button, Button style) {
    // Indexed by the enum's value, so the order must follow Button: Outlined is 2 and gives
    // "outlined".
    static constexpr const char* kNames[] = {nullptr, "tonal", "outlined", "text"};
    setStyleProperty(button, "buttonStyle", kNames[int(style)]);
}

void setTextStyle(QLabel* label, Text style) {
    static constexpr const char* kNames[] = {nullptr, "title", "heading", "note", "hint"};
    setStyleProperty(label, "textStyle", kNames[int(style)]);
}

} // namespace WidgetStyles
