/*
 * Answers screen readers from the AccessibleLogText side of a log widget; Qt calls create() for an
 * object, and text() then reads the log's current state on every request.
 */
#include "widgets/log_view_accessible.h"

#include <QCoreApplication>
#include <QWidget>

LogViewAccessible::LogViewAccessible(QWidget* view, const AccessibleLogText& log)
    : QAccessibleWidget(view, QAccessible::StaticText), _log(log) {}

QString LogViewAccessible::text(QAccessible::Text kind) const {
    switch (kind) {
    case QAccessible::Name: {
        const QString name = widget()->accessibleName();
        return name.isEmpty() ? QCoreApplication::translate("LogView", "Output log") : name;
    }
    case QAccessible::Description: {
        const qsizetype count = _log.lineCount();
        if (count == 0)
            return _log.emptyText();
        // One arg() call fills both places in a single pass, so a "%1" inside the log line stays
        // plain text.
        return QCoreApplication::translate("LogView", "%1 lines. Last line: %2")
            .arg(QString::number(count), _log.lastLine());
    }
    case QAccessible::Value:
        return _log.lineCount() == 0 ? _log.emptyText() : _log.visibleLines().join(u'\n');
    default:
        return QAccessibleWidget::text(kind);
    }
}

QAccessibleInterface* LogViewAccessible::create(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // A cross-cast, as QObject and AccessibleLogText are unrelated; null leaves the object to
    // other factories.
    if (const auto* log = dynamic_cast<const AccessibleLogText*>(object); widget && log)
        return new LogViewAccessible(widget, *log);
    return nullptr;
}
