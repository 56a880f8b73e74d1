#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QListWidget;
class QPushButton;

// A labelled list of folders, with buttons to add one through the folder chooser and to remove the selected ones,
// and help text below; the label names the list for assistive tools. The list is the control's own: folders() reads
// it when the form is saved.
class FolderListField : public QWidget {
    Q_OBJECT
public:
    FolderListField(const QString& label, const QStringList& folders, const QString& helpText,
                    QWidget* parent = nullptr);

    QStringList folders() const;
    // Adds a folder at the end, unless it is listed already: what the chooser's answer does.
    void addFolder(const QString& folder);

private:
    void _pickFolder();
    void _removeSelected();

    QListWidget* _list;
    QPushButton* _remove;
};
