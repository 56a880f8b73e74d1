#pragma once

#include <QMainWindow>

class HomeScreen;
class Navigator;

// The application root: the one window, titled "Tessaly", whose first screen is the home screen and
// whose route "/settings" opens a fresh settings screen above it.
class TessalyApp : public QMainWindow {
    Q_OBJECT
public:
    explicit TessalyApp(QWidget* parent = nullptr);

    HomeScreen* homeScreen() const { return _home; }
    Navigator* navigator() const { return _navigator; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    HomeScreen* _home = nullptr;
    Navigator* _navigator = nullptr;
    bool _closeConfirmed = false;
};
