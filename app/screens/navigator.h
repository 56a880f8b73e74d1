#pragma once

#include <QHash>
#include <QStackedWidget>

#include <functional>

// A stack of screens: the first screen stays at the bottom for the window's life; named routes push
// freshly built screens above it, and popping destroys them. Screens find it with `of`.
class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    using RouteBuilder = std::function<QWidget*()>;

    Navigator(QWidget* home, QHash<QString, RouteBuilder> routes, QWidget* parent = nullptr);

    // The navigator that holds `widget`, or null.
    static Navigator* of(const QWidget* widget);

    // Builds the route's screen and shows it above the current one; unknown routes do nothing.
    void pushNamed(const QString& route);
    // Closes the topmost screen if it may be closed (the first screen never is); true when one was.
    bool maybePop();
    int depth() const { return count(); }

signals:
    void screenChanged(QWidget* top);

private:
    QHash<QString, RouteBuilder> _routes;
};
