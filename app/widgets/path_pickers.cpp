/*
 * Puts an action at the end of a line edit that opens a file dialog and writes the chosen path
 * back into the field. The two public functions differ in icon, tool tip and the arguments they
 * pass on; openChooser() does the work for both.
 */
#include "widgets/path_pickers.h"

#include "widgets/material_icons.h"

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>

namespace {

void openChooser(QLineEdit* field, QFileDialog::FileMode mode, const QStringList& nameFilters) {
    auto* dialog = new QFileDialog(field);
    dialog->setWindowTitle(QString());
    dialog->setFileMode(mode);
    if (mode == QFileDialog::Directory)
        dialog->setOption(QFileDialog::ShowDirsOnly);
    else
        dialog->setNameFilters(nameFilters);
    // open() returns at once, so the dialog has to delete itself on closing; otherwise each use
    // would leave one more hidden child under the field.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::fileSelected, field, [field](const QString& path) {
        if (!path.isEmpty())
            field->setText(path);
    });
    dialog->open();
}

} // namespace

void PathPickers::addFolderPicker(QLineEdit* field) {
    QAction* pick = field->addAction(MaterialIcons::icon(MaterialIcon::folder), QLineEdit::TrailingPosition);
    pick->setToolTip(QStringLiteral("Choose a folder"));
    QObject::connect(pick, &QAction::triggered, field, [field] { openChooser(field, QFileDialog::Directory, {}); });
}

void PathPickers::addFilePicker(QLineEdit* field, const QString& toolTip, const QStringList& nameFilters) {
    QAction* pick = field->addAction(MaterialIcons::icon(MaterialIcon::insertDriveFile), QLineEdit::TrailingPosition);
    pick->setToolTip(toolTip);
    // The filters are captured by value because the action outlives this call.
    QObject::connect(pick, &QAction::triggered, field,
                     [field, nameFilters] { openChooser(field, QFileDialog::ExistingFile, nameFilters); });
}
