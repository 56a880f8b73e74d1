#pragma once

#include <QAccessibleWidget>
#include <QStringList>

// What a log widget tells screen readers; the log view implements it, so this unit needs nothing of the view.
class AccessibleLogText {
public:
    virtual ~AccessibleLogText() = default;
    virtual qsizetype lineCount() const = 0;
    virtual QString lastLine() const = 0;
    virtual QString emptyText() const = 0;
    virtual QStringList visibleLines() const = 0;
};

// What screen readers see of the output log: its name, a description with the line count and the last
// line, and the lines in view as its value. Built on request, so a long log costs nothing until asked.
class LogViewAccessible : public QAccessibleWidget {
public:
    LogViewAccessible(QWidget* view, const AccessibleLogText& log);

    QString text(QAccessible::Text kind) const override;

    // A QAccessible factory that answers for widgets that are AccessibleLogText.
    static QAccessibleInterface* create(const QString& className, QObject* object);

private:
    const AccessibleLogText& _log;
};
