/*
 * Builds the parts of a settings form and ties check boxes, drop-downs and radio buttons to
 * variables the caller owns. A bound control is first set from its variable and only then
 * connected, so the initial state is not written back; later picks go straight through the
 * pointer. Widgets start without a parent and gain one from the layout or widget that takes them
 * in.
 */
#include "widgets/form_controls.h"

#include "theme/widget_styles.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace FormControls {

QWidget* scrollingPage(QVBoxLayout*& column) {
    auto* content = new QWidget;
    column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(12);
    auto* scroll = new QScrollArea;
    // Lets the content follow the width of the view, so that word-wrapped notes can reflow.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the content and, with it, of the layout handed out
    // through `column`. The layout has to be in place before this call for the content to show.
    scroll->setWidget(content);
    return scroll;
}

QLabel* heading(const QString& text) {
    auto* label = new QLabel(text);
    WidgetStyles::setTextStyle(label, WidgetStyles::Text::Heading);
    return label;
}

QLabel* note(const QString& text) {
    auto* label = new QLabel(text);
    WidgetStyles::setTextStyle(label, WidgetStyles::Text::Note);
    label->setWordWrap(true);
    return label;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    return line;
}

QWidget* textField(const QString& label, QLineEdit* editor, const QString& helpText) {
    auto* field = new QWidget;
    auto* column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* caption = new QLabel(label);
    caption->setBuddy(editor);
    editor->setAccessibleName(label);
    editor->setAccessibleDescription(helpText);
    column->addWidget(caption);
    column->addWidget(editor);
    column->addWidget(note(helpText));
    return field;
}

QAbstractButton* addCheckBox(QVBoxLayout* column, const QString& text, bool* field) {
    auto* box = new QCheckBox(text);
    box->setChecked(*field);
    // With the box as context, the connection ends when the box is destroyed.
    QObject::connect(box, &QCheckBox::toggled, box, [field](bool on) { *field = on; });
    column->addWidget(box);
    return box;
}

QComboBox* addDropDown(QVBoxLayout* column, const QString& label, const QList<std::pair<QString, QString>>& entries,
                       QString* field) {
    auto* caption = new QLabel(label);
    auto* box = new QComboBox;
    box->setAccessibleName(label);
    caption->setBuddy(box);
    for (const auto& [text, value] : entries)
        box->addItem(text, value);
    // findData gives -1 when nothing matches, and index -1 leaves the box with no selection.
    box->setCurrentIndex(box->findData(*field));
    // activated is sent only for a user's pick, so setting the index from code leaves the field
    // alone.
    QObject::connect(box, &QComboBox::activated, box,
                     [box, field](int index) { *field = box->itemData(index).toString(); });
    column->addWidget(caption);
    column->addWidget(box);
    return box;
}

QButtonGroup* addRadioChoice(QVBoxLayout* column, const QList<std::pair<QString, QString>>& entries, QString* field,
                             std::function<void()> picked) {
    // The group is a child of the layout and lives as long as it does.
    auto* group = new QButtonGroup(column);
    for (const auto& [text, value] : entries) {
        auto* radio = new QRadioButton(text);
        radio->setChecked(*field == value);
        QObject::connect(radio, &QRadioButton::toggled, radio, [field, value, picked](bool on) {
            // One pick toggles two buttons, one off and one on; skipping the first means one write
            // and one call of `picked`.
            if (!on)
                return;
            *field = value;
            // Runs after the write, so the callback sees the new value.
            if (picked)
                picked();
        });
        group->addButton(radio);
        column->addWidget(radio);
    }
    return group;
}

} // namespace FormControls
