#pragma once

class QLabel;
class QPushButton;

// Picks a Material variant for a widget; the style sheet does the rest. Safe to call before or after
// the widget is shown.
namespace WidgetStyles {

// A plain QPushButton is Filled. Buttons in a QDialogButtonBox are Text buttons without being told.
enum class Button { Filled, Tonal, Outlined, Text };
// Title: a screen or header title. Heading: a bold section heading. Note: small muted help text.
// Hint: large muted guidance under the drop buttons.
enum class Text { Body, Title, Heading, Note, Hint };

void setButtonStyle(QPushButton* button, Button style);
void setTextStyle(QLabel* label, Text style);

} // namespace WidgetStyles
