#pragma once

#include <QString>
#include <QStringList>

class QLineEdit;

// Buttons inside a path field that open a chooser whose answer goes into the field. The chooser is the field's child:
// if the field goes, so does the chooser and its answer.
class PathPickers {
public:
    static void addFolderPicker(QLineEdit* field);
    static void addFilePicker(QLineEdit* field, const QString& toolTip, const QStringList& nameFilters);
};
