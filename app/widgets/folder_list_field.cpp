/*
 * Builds an editable list of folders in which the rows themselves are the data. Each row shows its
 * folder with native separators and keeps the text as given under Qt::UserRole, which folders()
 * reads back. The initial folders and the chooser's answer both go through addFolder, so the same
 * checks apply to them.
 */
#include "widgets/folder_list_field.h"

#include "theme/widget_styles.h"
#include "widgets/form_controls.h"
#include "widgets/material_icons.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Rows the list shows before it scrolls: a few folders fit without crowding the page.
constexpr int kVisibleRows = 4;

} // namespace

FolderListField::FolderListField(const QString& label, const QStringList& folders, const QString& helpText,
                                 QWidget* parent)
    : QWidget(parent), _list(new QListWidget(this)), _remove(new QPushButton(QStringLiteral("Remove"), this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* caption = new QLabel(label);
    caption->setBuddy(_list);
    _list->setAccessibleName(label);
    _list->setAccessibleDescription(helpText);
    _list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // sizeHintForRow gives -1 for a row that does not exist, so an empty list takes its height
    // from the font: six text heights for four rows.
    _list->setMaximumHeight(_list->sizeHintForRow(0) > 0 ? _list->sizeHintForRow(0) * kVisibleRows
                                                         : fontMetrics().height() * (kVisibleRows + 2));
    for (const QString& folder : folders)
        addFolder(folder);

    auto* add = new QPushButton(MaterialIcons::icon(MaterialIcon::folder), QStringLiteral("Add Folder"));
    WidgetStyles::setButtonStyle(add, WidgetStyles::Button::Tonal);
    WidgetStyles::setButtonStyle(_remove, WidgetStyles::Button::Text);
    // Nothing is selected yet; from here on the selection signal keeps the button's state.
    _remove->setEnabled(false);
    connect(add, &QPushButton::clicked, this, &FolderListField::_pickFolder);
    connect(_remove, &QPushButton::clicked, this, &FolderListField::_removeSelected);
    connect(_list, &QListWidget::itemSelectionChanged, this,
            [this] { _remove->setEnabled(!_list->selectedItems().isEmpty()); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(_remove);
    buttons->addStretch(1);

    column->addWidget(caption);
    column->addWidget(_list);
    column->addLayout(buttons);
    column->addWidget(FormControls::note(helpText));
}

QStringList FolderListField::folders() const {
    QStringList out;
    for (int row = 0; row < _list->count(); ++row)
        out << _list->item(row)->data(Qt::UserRole).toString();
    return out;
}

void FolderListField::addFolder(const QString& folder) {
    // The comparison is exact and uses the stored text, so "/a" and "/a/" count as two folders.
    // Blank text is refused, but other text is stored untrimmed.
    if (folder.trimmed().isEmpty() || folders().contains(folder))
        return;
    // Giving the list as parent appends the item and makes the list its owner.
    auto* item = new QListWidgetItem(QDir::toNativeSeparators(folder), _list);
    item->setData(Qt::UserRole, folder);
}

void FolderListField::_pickFolder() {
    auto* dialog = new QFileDialog(this);
    dialog->setWindowTitle(QString());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is the field's child: if the field goes, so does the dialog and its answer.
    connect(dialog, &QFileDialog::fileSelected, this, &FolderListField::addFolder);
    // Returns at once; the answer arrives through fileSelected, and a cancelled dialog adds
    // nothing.
    dialog->open();
}

void FolderListField::_removeSelected() {
    // Deleting an item also takes it out of its list. selectedItems() returns a separate list of
    // pointers, so removing rows does not disturb the loop.
    qDeleteAll(_list->selectedItems());
}
