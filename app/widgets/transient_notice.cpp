#include "widgets/transient_notice.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace TransientNotice {
void show(QWidget* anchor, const QString& text, int milliseconds) {
    auto* label = new QLabel(text, anchor->window());
    label->setObjectName("transientNotice");
    label->adjustSize();
    label->show();
    QTimer::singleShot(milliseconds, label, &QObject::deleteLater);
}
} // namespace TransientNotice
