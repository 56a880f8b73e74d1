/*
 * Lays a short message over the anchor's window as a direct child of that window. showMessage()
 * marks earlier notices for deletion, creates the new one fully transparent, fades it in and
 * starts a timer that later fades it out and deletes it. An event filter on the window calls
 * _place() at each resize, and paintEvent() draws within the kShadow and kPaddingX room that
 * _place() has reserved.
 */
#include "widgets/transient_notice.h"

#include "theme/theme_roles.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

namespace {

constexpr int kShadow = 6; // room around the box for its soft shadow
constexpr int kWindowMargin = 18;
constexpr int kPaddingX = 16;
constexpr int kMinHeight = 48;
constexpr int kMinWidth = 288;
constexpr int kMaxWidth = 600;
constexpr int kFadeMs = 150;

} // namespace

TransientNotice* TransientNotice::showMessage(QWidget* anchor, const QString& text, int durationMs) {
    QWidget* window = anchor->window();
    // Old notices go only once control returns to the event loop; until then raise() keeps the new
    // one above them.
    for (TransientNotice* old : window->findChildren<TransientNotice*>(QString(), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    auto* notice = new TransientNotice(window, text);
    notice->show();
    notice->raise();
    notice->_fadeTo(1.0);
    // The notice is also the timer's context object, so one that is replaced early takes its
    // pending callback with it.
    QTimer::singleShot(durationMs, notice, [notice] {
        notice->_fadeTo(0.0);
        // Connected only for the fade-out, because finished also marks the end of the fade-in,
        // which must not delete the notice.
        connect(notice->_fade, &QPropertyAnimation::finished, notice, &QObject::deleteLater);
    });
    return notice;
}

TransientNotice::TransientNotice(QWidget* window, const QString& text) : QWidget(window), _text(text) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(text);
    _opacity = new QGraphicsOpacityEffect(this);
    _opacity->setOpacity(0.0);
    setGraphicsEffect(_opacity);
    _fade = new QPropertyAnimation(_opacity, "opacity", this);
    _fade->setDuration(kFadeMs);
    // A child gets no event of its own when its parent is resized, so the window has to be
    // watched.
    window->installEventFilter(this);
    _place();
}

void TransientNotice::_fadeTo(double opacity) {
    _fade->stop();
    // Starts from the opacity reached so far, so a duration shorter than the fade-in causes no
    // flash.
    _fade->setStartValue(_opacity->opacity());
    _fade->setEndValue(opacity);
    _fade->start();
}

void TransientNotice::_place() {
    const QWidget* window = parentWidget();
    const QFontMetrics fm(font());
    const int available = qMax(0, window->width() - 2 * kWindowMargin);
    // A 200 px text needs 232 and is raised to 288; a 700 px text is held at 600. The window's
    // room comes before the minimum: a 300 px window allows 264.
    const int boxWidth = qMin(qMin(kMaxWidth, available), qMax(kMinWidth, fm.horizontalAdvance(_text) + 2 * kPaddingX));
    const QRect textRect =
        fm.boundingRect(QRect(0, 0, boxWidth - 2 * kPaddingX, 10000), Qt::TextWordWrap | Qt::AlignLeft, _text);
    const int boxHeight = qMax(kMinHeight, textRect.height() + 28);
    const QSize size(boxWidth + 2 * kShadow, boxHeight + 2 * kShadow);
    // The box itself ends kWindowMargin above the window's bottom edge; its shadow reaches down
    // into that margin.
    setGeometry((window->width() - size.width()) / 2, window->height() - kWindowMargin - boxHeight - kShadow,
                size.width(), size.height());
}

bool TransientNotice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        _place();
    // The base filter returns false, so the window still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void TransientNotice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    // Elevation 3: a soft shadow from a few widening, fading outlines.
    for (int i = kShadow; i > 0; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 10));
        p.drawRoundedRect(box.adjusted(-i + 1, -i + 3, i - 1, i - 1), 4 + i, 4 + i);
    }
    p.setBrush(ThemeRoles::inverseSurface(palette()));
    p.drawRoundedRect(box, 4, 4);
    p.setPen(ThemeRoles::inverseOnSurface(palette()));
    p.setFont(font());
    p.drawText(box.adjusted(kPaddingX, 0, -kPaddingX, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, _text);
}
