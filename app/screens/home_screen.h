#pragma once

#include "services/chd_operation.h"
#include "services/job_options.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class DropIconButton;
class LogFileWriter;
class OperationHandler;
class OutputDisplay;
class QLabel;
class SettingsManager;

// The main screen: four drop buttons start jobs; the output panel shows what the job reports.
// Owns the job runner, the output log and the current temporary log file.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit HomeScreen(QWidget* parent = nullptr);
    // Runs its jobs through the given handler (tests hand one bound to a stand-in engine).
    explicit HomeScreen(std::unique_ptr<OperationHandler> handler, QWidget* parent = nullptr);
    ~HomeScreen() override;

    // The drop buttons' edge for an available width: (W - 2) / 4, kept within 120..480.
    static double buttonSizeFor(double width);

    // Runs the Close action: asks first while a job runs. Completes with true when the window may close.
    void requestClose(std::function<void(bool)> decided);

    bool isRunning() const { return _isRunning; }
    const QStringList& lines() const { return _lines; }
    double progress() const { return _progress; }
    std::optional<QString> logFile() const { return _logFile; }
    DropIconButton* dropButton(ChdOperation operation) const;
    OutputDisplay* outputDisplay() const { return _output; }

signals:
    // The user confirmed Close (or nothing was running): the window should close.
    void exitRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend struct HomeScreenTestAccess;

    // Input collection: these only read the file system and run off the UI thread.
    static QStringList _expandInputPaths(const QStringList& paths);
    static QStringList _normalizeInputsForOperation(ChdOperation operation, const QStringList& paths);
    static std::optional<QString> _findReferencingSheet(const QString& binPath);

    // Job options for an operation, read from the store at this moment.
    static JobOptions _buildJobOptions(ChdOperation operation, const SettingsManager& settings);
    static qint64 _parseIntegerSetting(const QString& text);

    static bool _isProgressLine(const QString& line);
    static std::optional<double> _progressPercent(const QString& line);

    void _onFilesDropped(ChdOperation operation, const QStringList& paths);
    void _handleDropped(ChdOperation operation, const QStringList& paths);
    void _startOperation(ChdOperation operation, const QStringList& inputs, const SettingsManager& settings);
    void _startTempLog();
    void _upsertProgressLine(const QString& line);
    void _finalizeLastProgressTo100();
    void _onCancel();
    void _showExitDialog(std::function<void(bool)> decided);

    void _onLine(const QString& line);
    void _onProgress(double progress);
    void _onComplete(bool succeeded);

    void _openSettings();
    void _refresh();
    void _layoutButtons();

    QStringList _lines;
    double _progress = 0.0;
    bool _isRunning = false;
    quint64 _job = 0; // numbers the jobs, so a late completion of an earlier one changes nothing
    std::unique_ptr<OperationHandler> _handler;
    std::optional<QString> _logFile;
    std::shared_ptr<LogFileWriter> _logSink;

    QList<DropIconButton*> _buttons;
    QWidget* _buttonArea = nullptr;
    OutputDisplay* _output = nullptr;
};
