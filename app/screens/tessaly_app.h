#pragma once

#include <QMainWindow>

class HomeScreen;
class Navigator;

// The application root: the one window, titled "Tessaly", whose first screen is the home screen and
// whose route "/settings" opens a fresh settings screen above it.
//
// Closing while a job runs asks first. A close hides the window at once; a cancelled job's worker then leaves
// the engine in the background, and readyToExit() follows once it has, or after a few seconds at most.
class TessalyApp : public QMainWindow {
    Q_OBJECT
public:
    explicit TessalyApp(QWidget* parent = nullptr);

    HomeScreen* homeScreen() const { return _home; }
    Navigator* navigator() const { return _navigator; }
    // True while a job's worker is still inside the engine, also after it was let go at exit.
    bool hasJobInEngine() const;

signals:
    // The window is closed and no job is left: the process may end.
    void readyToExit();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _exitOnceJobsStopped();

    HomeScreen* _home = nullptr;
    Navigator* _navigator = nullptr;
    bool _closeConfirmed = false;
    bool _exiting = false;
};
