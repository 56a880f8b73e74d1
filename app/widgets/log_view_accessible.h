#pragma once

#include <QAccessibleWidget>

class LogView;

// What screen readers see of the output log: its name, a description with the line count and the last
// line, and the lines in view as its value. Built on request, so a long log costs nothing until asked.
class LogViewAccessible : public QAccessibleWidget {
public:
    explicit LogViewAccessible(LogView* view);

    QString text(QAccessible::Text kind) const override;

    // A QAccessible factory that answers for LogView widgets.
    static QAccessibleInterface* create(const QString& className, QObject* object);

private:
    LogView* _view() const;
};
