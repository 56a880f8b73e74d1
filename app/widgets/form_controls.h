#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <utility>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

// The controls a form of settings is made of. Each control edits a field it is bound to, at once; the field
// must outlive the control. Entries are (text shown, value stored) pairs.
namespace FormControls {

// A vertically scrolling page; its controls go into `column`.
QWidget* scrollingPage(QVBoxLayout*& column);
QLabel* heading(const QString& text);
QLabel* note(const QString& text);
QFrame* divider();
// A labelled single-line field with help text below; the label names the field for assistive tools.
QWidget* textField(const QString& label, QLineEdit* editor, const QString& helpText);
QAbstractButton* addCheckBox(QVBoxLayout* column, const QString& text, bool* field);
// A stored value that matches no entry selects none and stays as it is until an entry is picked.
QComboBox* addDropDown(QVBoxLayout* column, const QString& label, const QList<std::pair<QString, QString>>& entries,
                       QString* field);
// As the drop-down; `picked` runs after each pick.
QButtonGroup* addRadioChoice(QVBoxLayout* column, const QList<std::pair<QString, QString>>& entries, QString* field,
                             std::function<void()> picked);

} // namespace FormControls
