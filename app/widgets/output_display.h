#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class LogView;
class OutlinedButton;
class OutputLog;
class QProgressBar;
class QPushButton;
class QVariantAnimation;

// The lower half of the home screen: the output log as coloured lines, a progress bar and Cancel while a
// job runs, and "Open in Editor" for the job's temporary log file. It keeps no copy of the log: it shows the
// home screen's OutputLog and follows its changes.
class OutputDisplay : public QWidget {
    Q_OBJECT

public:
    explicit OutputDisplay(QWidget* parent = nullptr);
    ~OutputDisplay() override;

    // The log to show, read but never changed here. A change of its line count scrolls the list to its end over
    // 100 ms once the new layout is in place; a line replaced in place (the live progress line) does not.
    void setLog(const OutputLog* log);
    // Called at every redraw of the home screen. `progress` at or below 0, or NaN, shows a moving bar.
    void setInputs(double progress, bool isRunning, std::function<void()> onCancel, std::optional<QString> logFile);

    // The hint shown while the log is empty.
    static QString emptyStateText();

    // The parts, for the home screen's and the tests' inspection.
    LogView* lineList() const { return _list; }
    QProgressBar* progressBar() const { return _progressBar; }
    QPushButton* cancelButton() const { return _cancelButton; }
    QPushButton* openInEditorButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _onLogChanged();
    void _scheduleScrollToEnd();
    void _scrollToEnd();
    void _openLogFile();

    LogView* _list;
    QWidget* _box;
    QProgressBar* _progressBar;
    QPushButton* _cancelButton;
    OutlinedButton* _openButton;
    QVariantAnimation* _scrollController;
    QPointer<const OutputLog> _log;
    std::function<void()> _onCancel;
    std::optional<QString> _logFile;
    qsizetype _shownCount = 0;
    bool _scrollPending = false;
};
