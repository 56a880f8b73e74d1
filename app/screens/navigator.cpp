/*
 * Keeps the screens in index order, with the home screen at index 0 and the newest at the highest
 * index, which is the one both push and pop show.
 */
#include "screens/navigator.h"

Navigator::Navigator(QWidget* home, QHash<QString, RouteBuilder> routes, QWidget* parent)
    : QStackedWidget(parent), _routes(std::move(routes)) {
    addWidget(home);
}

Navigator* Navigator::of(const QWidget* widget) {
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* navigator = qobject_cast<Navigator*>(w))
            return navigator;
    return nullptr;
}

void Navigator::pushNamed(const QString& route) {
    const auto it = _routes.constFind(route);
    if (it == _routes.cend())
        return;
    QWidget* screen = (*it)();
    setCurrentIndex(addWidget(screen));
    screen->setFocus();
    emit screenChanged(screen);
}

bool Navigator::maybePop() {
    if (count() <= 1)
        return false;
    QWidget* top = widget(count() - 1);
    removeWidget(top);
    // Deletion waits for the event loop, because a pop is often requested from a signal of this
    // very screen.
    top->deleteLater();
    setCurrentIndex(count() - 1);
    currentWidget()->setFocus();
    emit screenChanged(currentWidget());
    return true;
}
