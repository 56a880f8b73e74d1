/*
 * Expands a style sheet template by replacing its colour tokens with the roles of one scheme.
 * build first collects the roles by name, then walks the tokens from left to right, copying the
 * text between them unchanged and writing each colour as plain hex, as a translucent rgba() value
 * or as a flattened mix. The result depends only on the scheme, and the theme controller asks for
 * a new sheet at every animation step, so the work here is repeated many times during one switch.
 */
#include "theme/theme_style_sheet.h"

#include "theme/material_scheme.h"

#include <QColor>
#include <QRegularExpression>

namespace {

// Material sizes: 40 px buttons with full rounding, 48 px tabs with a
// 3 px indicator, 4 px rounded outlined fields. State layers: 8 % on hover, 10 % when pressed or focused.
const char* const kTemplate = R"QSS(
QPushButton {
    min-height: 40px; max-height: 40px; padding: 0 24px; border: none; border-radius: 20px;
    background: {primary}; color: {onPrimary}; font-weight: 600;
}
QPushButton:hover { background: {primary+onPrimary8}; }
QPushButton:pressed, QPushButton:focus { background: {primary+onPrimary10}; }
QPushButton:disabled { background: {onSurface/12}; color: {onSurface/38}; }

QPushButton[buttonStyle="tonal"] { background: {secondaryContainer}; color: {onSecondaryContainer}; }
QPushButton[buttonStyle="tonal"]:hover { background: {secondaryContainer+onSecondaryContainer8}; }
QPushButton[buttonStyle="tonal"]:pressed, QPushButton[buttonStyle="tonal"]:focus {
    background: {secondaryContainer+onSecondaryContainer10};
}
QPushButton[buttonStyle="tonal"]:disabled { background: {onSurface/12}; color: {onSurface/38}; }

QPushButton[buttonStyle="outlined"] {
    min-height: 38px; max-height: 38px; padding: 0 23px;
    background: transparent; color: {primary}; border: 1px solid {outline};
}
QPushButton[buttonStyle="outlined"]:hover { background: {primary/8}; }
QPushButton[buttonStyle="outlined"]:pressed { background: {primary/10}; }
QPushButton[buttonStyle="outlined"]:focus { background: {primary/10}; border-color: {primary}; }
QPushButton[buttonStyle="outlined"]:disabled { border-color: {onSurface/12}; }

QPushButton[buttonStyle="text"], QDialogButtonBox QPushButton {
    background: transparent; color: {primary}; padding: 0 12px; min-width: 48px;
}
QPushButton[buttonStyle="text"]:hover, QDialogButtonBox QPushButton:hover { background: {primary/8}; }
QPushButton[buttonStyle="text"]:pressed, QPushButton[buttonStyle="text"]:focus,
QDialogButtonBox QPushButton:pressed, QDialogButtonBox QPushButton:focus { background: {primary/10}; }
QPushButton[buttonStyle="outlined"]:disabled, QPushButton[buttonStyle="text"]:disabled,
QDialogButtonBox QPushButton:disabled { background: transparent; color: {onSurface/38}; }

QToolButton {
    padding: 8px; border: none; border-radius: 20px;
    background: transparent; color: {onSurfaceVariant};
}
QToolButton:hover { background: {onSurfaceVariant/8}; }
QToolButton:pressed, QToolButton:focus { background: {onSurfaceVariant/10}; }
QToolButton:checked { color: {primary}; }

QTabWidget::pane { border: none; border-top: 1px solid {surfaceVariant}; top: -1px; }
QTabBar { qproperty-drawBase: 0; }
QTabBar::tab {
    min-height: 45px; padding: 0 16px; border: none; border-bottom: 3px solid transparent;
    background: transparent; color: {onSurfaceVariant}; font-weight: 600;
}
QTabBar::tab:hover { background: {onSurface/8}; color: {onSurface}; }
QTabBar::tab:selected { color: {primary}; border-bottom-color: {primary}; }
QTabBar::tab:selected:hover { background: {primary/8}; }

QLineEdit, QComboBox {
    min-height: 42px; padding: 0 15px; border: 1px solid {outline}; border-radius: 4px;
    background: transparent; color: {onSurface};
    selection-background-color: {primary}; selection-color: {onPrimary};
}
QLineEdit:hover, QComboBox:hover { border-color: {onSurface}; }
QLineEdit:focus, QComboBox:focus, QComboBox:on { min-height: 40px; border: 2px solid {primary}; padding: 0 14px; }
QLineEdit:disabled, QComboBox:disabled { border-color: {onSurface/12}; color: {onSurface/38}; }
QComboBox::drop-down { width: 40px; }
QComboBox QAbstractItemView {
    border: none; padding: 8px 0; outline: 0;
    background: {surfaceContainer}; color: {onSurface};
    selection-background-color: {onSurface/10}; selection-color: {onSurface};
}
QComboBox QAbstractItemView::item { min-height: 40px; padding-left: 12px; padding-right: 12px; border: none; }
QComboBox QAbstractItemView::item:hover { background: {onSurface/8}; }
QComboBox QAbstractItemView::item:selected { background: {onSurface/10}; color: {onSurface}; }

QMenu { background: {surfaceContainer}; color: {onSurface}; border: none; padding: 8px 0; }
QMenu::item { min-height: 48px; padding: 0 12px; }
QMenu::item:selected { background: {onSurface/8}; }

QCheckBox, QRadioButton { spacing: 12px; min-height: 40px; color: {onSurface}; }
QCheckBox:disabled, QRadioButton:disabled { color: {onSurface/38}; }

QPlainTextEdit, QTextEdit, QListView, QTreeView, QTableView {
    border: 1px solid {outlineVariant}; border-radius: 12px; padding: 4px;
    background: {surface}; color: {onSurface};
}
QScrollArea { border: none; background: transparent; }

QScrollBar:vertical { background: transparent; width: 12px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: 12px; margin: 0; }
QScrollBar::handle { background: {onSurfaceVariant/38}; border-radius: 4px; margin: 2px; }
QScrollBar::handle:hover { background: {onSurfaceVariant/60}; }
QScrollBar::handle:vertical { min-height: 32px; }
QScrollBar::handle:horizontal { min-width: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }

QProgressBar {
    min-height: 4px; max-height: 4px; border: none; border-radius: 2px;
    background: {secondaryContainer}; color: transparent; text-align: center;
}
QProgressBar::chunk { background: {primary}; border-radius: 2px; }

QDialog, QMessageBox { background: {surfaceContainerHigh}; }
QDialog QLabel, QMessageBox QLabel { color: {onSurfaceVariant}; }
QMessageBox QLabel#qt_msgbox_label { color: {onSurface}; font-size: 15px; }

QToolTip {
    background: {inverseSurface}; color: {inverseOnSurface}; border: none; border-radius: 4px; padding: 4px 8px;
}

QLabel[textStyle="title"] { color: {onSurface}; font-size: 22px; }
QLabel[textStyle="heading"] { color: {onSurface}; font-weight: bold; font-size: 14px; }
QLabel[textStyle="note"] { color: {onSurfaceVariant}; font-size: 12px; }
QLabel[textStyle="hint"] { color: {onSurfaceVariant}; font-size: 18px; }
QFrame[frameShape="4"], QFrame[frameShape="5"] { border: none; background: {outlineVariant}; }
QFrame[frameShape="4"] { min-height: 1px; max-height: 1px; }
QFrame[frameShape="5"] { min-width: 1px; max-width: 1px; }
)QSS";

QColor color(uint32_t argb) {
    return QColor::fromRgba(argb);
}

// This form is #rrggbb and drops the alpha channel, so only translucent() can write a colour that
// is not opaque.
QString hex(const QColor& c) {
    return c.name(QColor::HexRgb);
}

// A role at a percentage of opacity, for state layers on transparent ground.
QString translucent(const QColor& c, int percent) {
    // The style sheet gets alpha on a scale of 0 to 255, rounded down: 8 % becomes 20, 10 %
    // becomes 25 and 38 % becomes 96. The multiplication must come first, because integer division
    // of the percentage by 100 would give 0 for anything below 100.
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(percent * 255 / 100);
}

// A state layer flattened onto its container, so filled buttons stay opaque.
QString layered(const QColor& base, const QColor& layer, int percent) {
    // Dividing by 100.0 keeps the fraction. For 8 % of white over black, t is 0.08 and each
    // channel becomes 20, written as #141414; 0 % would give the base and 100 % the layer.
    const double t = percent / 100.0;
    return hex(QColor::fromRgbF(base.redF() + (layer.redF() - base.redF()) * t,
                                base.greenF() + (layer.greenF() - base.greenF()) * t,
                                base.blueF() + (layer.blueF() - base.blueF()) * t));
}

} // namespace

// The output keeps the order of the template's rules, and that order matters: between selectors of
// equal weight the later one wins. A pressed button is usually hovered as well, so the pressed
// rules have to follow the hover rules.
QString ThemeStyleSheet::build(const MaterialScheme& scheme) {
    // The keys are the names listed by MaterialScheme::roles(), and each value is read from the
    // scheme through the role's member pointer. A role added to that list can be used in the
    // template without any change here.
    QHash<QString, QColor> roles;
    for (const MaterialScheme::Role& role : MaterialScheme::roles())
        roles.insert(QString::fromLatin1(role.name), color(scheme.*role.member));

    // Tokens: {role}, {role/percent} (translucent) and {base+layerPercent} (flattened state layer).
    static const QRegularExpression token(QStringLiteral(R"(\{(\w+)(?:/(\d+)|\+([a-zA-Z]+)(\d+))?\})"));
    // Heights in the template leave out the border, so states with different borders are balanced
    // by hand. A text field is 42 + 2 * 1 = 44 px high, and with focus 40 + 2 * 2 = 44 px; its
    // side padding goes from 15 to 14 px for the same reason, so the text does not jump. Outlined
    // buttons use 38 px plus two 1 px borders to match the 40 px of the others, and tabs reach 48
    // px as 45 plus the 3 px indicator.
    const QString source = QString::fromLatin1(kTemplate);
    QString out;
    // Translucent colours are longer than their tokens: {primary/8} has 11 characters, while
    // rgba(255, 255, 255, 20) has 23. The extra space is only a reserve to avoid reallocation; the
    // string still grows if it runs out.
    out.reserve(source.size() + 1024);
    // The end of the previous token in source, where the next stretch of plain text begins.
    qsizetype last = 0;
    // {onSurface/12} fills group 1 with onSurface and group 2 with 12; {primary+onPrimary8} fills
    // group 1 with primary, group 3 with onPrimary and group 4 with 8. Group 3 accepts letters
    // only, so the percentage cannot become part of the name, and a layer role with a digit in its
    // name would not match. The braces of the style rules are left alone because a space or line
    // break follows them, which no token allows.
    for (auto it = token.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(source).mid(last, m.capturedStart() - last);
        // A name missing from the hash gives an invalid QColor, which is written as black without
        // any error, so a misspelt role shows up only on screen.
        const QColor base = roles.value(m.captured(1));
        // A group that took no part in the match has length 0. Groups 2 and 3 belong to
        // alternative branches, so at most one of them is filled, and a plain {role} reaches the
        // last case.
        if (m.capturedLength(2) > 0)
            out += translucent(base, m.captured(2).toInt());
        else if (m.capturedLength(3) > 0)
            out += layered(base, roles.value(m.captured(3)), m.captured(4).toInt());
        else
            out += hex(base);
        last = m.capturedEnd();
    }
    // Copies what follows the last token; without it the sheet would lose its closing rules.
    out += QStringView(source).mid(last);
    return out;
}
