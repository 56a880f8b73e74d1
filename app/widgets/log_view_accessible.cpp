#include "widgets/log_view_accessible.h"

#include "widgets/log_view.h"

LogViewAccessible::LogViewAccessible(LogView* view) : QAccessibleWidget(view, QAccessible::StaticText) {}

LogView* LogViewAccessible::_view() const {
    return static_cast<LogView*>(widget());
}

QString LogViewAccessible::text(QAccessible::Text kind) const {
    const LogView* view = _view();
    switch (kind) {
    case QAccessible::Name: {
        const QString name = view->accessibleName();
        return name.isEmpty() ? LogView::tr("Output log") : name;
    }
    case QAccessible::Description: {
        const qsizetype count = view->lineCount();
        if (count == 0)
            return view->emptyText();
        return LogView::tr("%1 lines. Last line: %2").arg(QString::number(count), view->lastLine());
    }
    case QAccessible::Value:
        return view->lineCount() == 0 ? view->emptyText() : view->visibleLines().join(u'\n');
    default:
        return QAccessibleWidget::text(kind);
    }
}

QAccessibleInterface* LogViewAccessible::create(const QString&, QObject* object) {
    if (auto* view = qobject_cast<LogView*>(object))
        return new LogViewAccessible(view);
    return nullptr;
}
