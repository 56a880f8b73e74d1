#pragma once

#include <QString>
#include <QWidget>

#include <map>

#include "services/model/job_choices.h"

class FolderListField;
class QLineEdit;
class QTabWidget;
class QLabel;
class SettingsStore;

// Edits every setting on five tabs. Opening copies the store's values into the screen's fields;
// nothing reaches the store until Save. Each visit builds a fresh screen.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget* parent = nullptr);

    QTabWidget* tabs() const { return _tabs; }

signals:
    // A save finished: empty `failure` when the file was written.
    void saveFinished(const QString& failure);

private:
    QWidget* _buildHeader();
    QWidget* _buildOutputTab();
    QWidget* _buildCompressionTab();
    QWidget* _buildExtractTab();
    QWidget* _buildHashTab();
    QWidget* _buildAdvancedTab();
    QWidget* _buildDirField(const QString& label, QLineEdit* controller, const QString& helpText);
    QWidget* _buildDatField();
    QWidget* _buildAppModeEntry();
    void _save();
    void _showNotice(const QString& text);
    void _updateCodecListVisibility();
    // The chosen target's line, and the controls it overrides disabled while one is chosen.
    void _updateTargetControls();

    SettingsStore& _settings;
    QTabWidget* _tabs = nullptr;
    QWidget* _codecListField = nullptr;
    QLabel* _targetDetail = nullptr;
    QList<QWidget*> _setByTarget; // the codec choices and the hunk size

    QLineEdit* _extractDirCtrl;
    QLineEdit* _compressDirCtrl;
    QLineEdit* _logDirCtrl;
    QLineEdit* _hunkSizeCtrl;
    QLineEdit* _unitSizeCtrl;
    QLineEdit* _threadsCtrl;
    QLineEdit* _liteCodecListCtrl;
    QLineEdit* _datPathCtrl;
    QLineEdit* _rereadDaysCtrl;
    QLineEdit* _createParentCtrl;
    FolderListField* _parentFolders = nullptr;

    // Filled from the store (or the settings table's defaults) when the screen opens.
    std::map<HashAlgorithm, bool> _algorithms; // checked or not, per algorithm
    bool _splitBin = false;
    QString _cueStyle;
    QString _logLevel;
    bool _logRead = false;
    bool _logHash = false;
    bool _logCompress = false;
    bool _hashLogSvg = false;
    bool _hashLogLog = false;
    bool _hashLogJson = false;
    QString _compCodec;
    QString _liteCodec;
    QString _compressTarget;
    bool _compressVerify = true;
    bool _compressTrashSources = false;
    bool _hashRenameToDat = false;
    bool _hashRehash = false;
    bool _extractSalvage = false;
    bool _extractSbi = false;
};
