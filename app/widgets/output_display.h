#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class LogView;
class OutlinedButton;
class QProgressBar;
class QPushButton;
class QVariantAnimation;

// The lower half of the home screen: the output log as coloured lines, a progress bar and Cancel while a
// job runs, and "Open in Editor" for the job's temporary log file. It keeps no copy of the log: the home
// screen hands it its own list at every redraw through setInputs().
class OutputDisplay : public QWidget {
    Q_OBJECT

public:
    explicit OutputDisplay(QWidget* parent = nullptr);
    ~OutputDisplay() override;

    // Called at every redraw of the home screen. `lines` is the screen's own list, the same object each time,
    // read but never changed here; it may have changed in place since the last call (the live progress line
    // is replaced without the count changing). A change of the line count scrolls the list to its end over
    // 100 ms once the new layout is in place. `progress` at or below 0, or NaN, shows a moving bar.
    void setInputs(const QStringList* lines, double progress, bool isRunning, std::function<void()> onCancel,
                   std::optional<QString> logFile);

    // The colour of one log line: red for errors and failures, orange for warnings and cancellation, green
    // for success, else the theme's on-surface colour. The tests are on the lower-cased whole line.
    static QColor colorForLine(const QString& line, const QPalette& palette);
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
    void _scheduleScrollToEnd();
    void _scrollToEnd();
    void _openLogFile();

    LogView* _list;
    QWidget* _box;
    QProgressBar* _progressBar;
    QPushButton* _cancelButton;
    OutlinedButton* _openButton;
    QVariantAnimation* _scrollController;
    std::function<void()> _onCancel;
    std::optional<QString> _logFile;
    std::optional<qsizetype> _shownCount;
    bool _scrollPending = false;
};
