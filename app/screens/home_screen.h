#pragma once

#include <QFuture>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "services/files/job_log_file.h"
#include "services/lines/output_log.h"
#include "services/model/chd_operation.h"

class DropIconButton;
class JobRunner;
class OutputDisplay;
class SettingsStore;

// The main screen: four drop buttons start jobs; the output panel shows what the job reports. A drop is
// collected into inputs off the UI thread, turned into a job with the settings of the moment, and run by the
// screen's job runner; each line goes to the output log and to the job's temporary log file.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit HomeScreen(QWidget* parent = nullptr);
    // Runs its jobs through the given handler (tests hand one bound to a stand-in engine).
    explicit HomeScreen(std::unique_ptr<JobRunner> handler, QWidget* parent = nullptr);
    ~HomeScreen() override;

    // The drop buttons' edge for an available width: (W - 2) / 4, kept within 120..480.
    static double buttonSizeFor(double width);

    // Runs the Close action: asks first while a job runs. Completes with true when the window may close.
    void requestClose(std::function<void(bool)> decided);
    // For the window's end: cancels what still runs, without asking. The future finishes once no worker is
    // left in the engine.
    QFuture<void> stopJobs();
    // True while a job's worker has not yet left the engine, also once it has been let go.
    bool hasJobInEngine() const;

    bool isRunning() const { return _isRunning; }
    const OutputLog& outputLog() const { return _log; }
    QStringList lines() const { return _log.texts(); }
    double progress() const { return _progress; }
    std::optional<QString> logFile() const { return _logFile.path(); }
    DropIconButton* dropButton(ChdOperation operation) const;
    OutputDisplay* outputDisplay() const { return _output; }

signals:
    // The user confirmed Close (or nothing was running): the window should close.
    void exitRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _onFilesDropped(ChdOperation operation, const QStringList& paths);
    void _handleDropped(ChdOperation operation, const QStringList& paths);
    void _startOperation(ChdOperation operation, const QStringList& inputs, const SettingsStore& settings);
    void _onCancel();
    void _showExitDialog(std::function<void(bool)> decided);

    void _onLine(const LogLine& line);
    void _onProgress(double progress);
    void _onComplete(bool succeeded);

    QWidget* _buildTopBar();
    QWidget* _buildButtonArea();
    void _openSettings();
    void _refresh();
    void _layoutButtons();

    OutputLog _log;
    double _progress = 0.0;
    bool _isRunning = false;
    bool _isCollecting = false; // a drop's inputs are being listed
    quint64 _job = 0;           // numbers the jobs, so a late completion of an earlier one changes nothing
    std::unique_ptr<JobRunner> _handler;
    JobLogFile _logFile;

    QList<DropIconButton*> _buttons;
    OutputDisplay* _output = nullptr;
};
