/*
 * Draws a two-state switch from a single number, _position, which runs from 0 (off) to 1 (on) and
 * sets the track's colour, its border and the handle's place and size. checkStateSet() sets that
 * number at once, while nextCheckState() restores the old value and lets the animation carry it
 * over, so a user's toggle slides. _trackRect() places the track for both the drawing and the text
 * column; sizeHint() repeats its constants and must stay in step with it.
 */
#include "widgets/switch.h"

#include "theme/theme_roles.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {

constexpr double kTrackWidth = 52;
constexpr double kTrackHeight = 32;
// Room for the 40 px hover circle around the handle.
constexpr int kHalo = 4;
constexpr int kTextGap = 16;
constexpr int kAnimationMs = 150;

// Scales the alpha the colour already has instead of replacing it: 0.5 at opacity 0.38 becomes
// 0.19.
QColor withAlpha(QColor c, double opacity) {
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

// Blends each channel, alpha included, in a straight line: t = 0 gives a, t = 1 gives b, and red
// 0.2 and 0.6 meet at 0.4 for t = 0.5.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

} // namespace

Switch::Switch(QWidget* parent) : Switch(QString(), parent) {}

Switch::Switch(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Without a text the width stays that of the bare switch; with one the row may stretch. This
    // is decided once, from the constructor's argument.
    setSizePolicy(text.isEmpty() ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
    _animation = new QVariantAnimation(this);
    _animation->setDuration(kAnimationMs);
    // OutCubic does not overshoot, which keeps _position within 0 to 1; a curve that did would
    // hand mix() and the border's alpha values outside that range.
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _position = value.toDouble();
        update();
    });
}

void Switch::setSubtitle(const QString& subtitle) {
    _subtitle = subtitle;
    // The subtitle counts in both the hinted width and height, so the layout has to ask again.
    updateGeometry();
    update();
}

QFont Switch::_subtitleFont() const {
    QFont f = font();
    // A font sized in points reports a pixel size of -1. A 14 px font becomes 12 px, while a 10 pt
    // font becomes 8.8 pt.
    if (f.pixelSize() > 0)
        f.setPixelSize(qMax(1, f.pixelSize() - 2));
    else
        f.setPointSizeF(f.pointSizeF() * 0.88);
    return f;
}

QSize Switch::sizeHint() const {
    const int switchWidth = int(kTrackWidth) + 2 * kHalo;
    const int switchHeight = int(kTrackHeight) + 2 * kHalo;
    if (text().isEmpty())
        return {switchWidth, switchHeight};
    const QFontMetrics title(font()), sub(_subtitleFont());
    int textWidth = title.horizontalAdvance(text());
    int textHeight = title.height();
    if (!_subtitle.isEmpty()) {
        textWidth = qMax(textWidth, sub.horizontalAdvance(_subtitle));
        textHeight += sub.height() + 2;
    }
    const QMargins m = contentsMargins();
    // The taller side decides: a 20 px title alone needs 36, so the switch's 40 wins; with a 16 px
    // subtitle the text is 38 high and the row becomes 54.
    return {m.left() + textWidth + kTextGap + switchWidth + m.right(),
            m.top() + qMax(switchHeight, textHeight + 16) + m.bottom()};
}

// Only the switch itself, 60 by 40, is guaranteed; in a row narrower than its hint, paintEvent()
// elides the texts.
QSize Switch::minimumSizeHint() const {
    return {int(kTrackWidth) + 2 * kHalo, int(kTrackHeight) + 2 * kHalo};
}

QRectF Switch::_trackRect() const {
    const QRect area = contentsRect();
    // QRect::right() is the last pixel inside, hence the + 1. A row 300 px wide without margins
    // puts the track at 300 - 4 - 52 = 244.
    const double x = text().isEmpty() ? area.left() + kHalo : area.right() + 1 - kHalo - kTrackWidth;
    return {x, area.top() + (area.height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight};
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const bool enabled = isEnabled();
    const double t = _position;

    if (!text().isEmpty()) {
        const QRect area = contentsRect();
        const QRectF track = _trackRect();
        // With the track at 244 the text may use 228 px. At exactly the hinted width this leaves 4
        // px to spare, so nothing is elided there.
        const QRect textArea(area.left(), area.top(), int(track.left()) - kTextGap - area.left(), area.height());
        const QFontMetrics title(font()), sub(_subtitleFont());
        const int blockHeight = title.height() + (_subtitle.isEmpty() ? 0 : sub.height() + 2);
        int y = textArea.top() + (textArea.height() - blockHeight) / 2;
        p.setFont(font());
        p.setPen(enabled ? ThemeRoles::onSurface(pal) : withAlpha(ThemeRoles::onSurface(pal), 0.38));
        p.drawText(QRect(textArea.left(), y, textArea.width(), title.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   title.elidedText(text(), Qt::ElideRight, textArea.width()));
        if (!_subtitle.isEmpty()) {
            y += title.height() + 2;
            p.setFont(_subtitleFont());
            p.setPen(enabled ? ThemeRoles::onSurfaceVariant(pal) : withAlpha(ThemeRoles::onSurface(pal), 0.38));
            p.drawText(QRect(textArea.left(), y, textArea.width(), sub.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       sub.elidedText(_subtitle, Qt::ElideRight, textArea.width()));
        }
    }

    const QColor primary = ThemeRoles::primary(pal);
    const QColor onSurface = ThemeRoles::onSurface(pal);
    const QColor outline = ThemeRoles::outline(pal);
    const QColor containerHighest = ThemeRoles::surfaceContainerHighest(pal);

    // Track: outlined container when off, primary when on.
    const QRectF track = _trackRect();
    QColor trackOff = containerHighest, trackOn = primary, border = outline;
    if (!enabled) {
        trackOff = withAlpha(containerHighest, 0.12);
        trackOn = withAlpha(onSurface, 0.12);
        border = withAlpha(onSurface, 0.12);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(mix(trackOff, trackOn, t));
    p.drawRoundedRect(track, kTrackHeight / 2, kTrackHeight / 2);
    // The border fades out as the track fills and is skipped once fully on. Its 2 px pen is
    // centred on the path, so the path is inset by 1 and its radius reduced by 1 to keep the
    // stroke inside the track.
    if (t < 1.0) {
        p.setPen(QPen(withAlpha(border, 1.0 - t), 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(1, 1, -1, -1), kTrackHeight / 2 - 1, kTrackHeight / 2 - 1);
    }

    // Handle: small and outline-coloured when off, large and onPrimary when on, larger while pressed.
    const double x = track.left() + 16 + (kTrackWidth - 32) * t;
    const QPointF centre(x, track.center().y());
    double diameter = 16 + 8 * t;
    if (isDown())
        diameter = 28;
    if (enabled && (_hovered || hasFocus())) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(isChecked() ? primary : onSurface, isDown() || hasFocus() ? 0.10 : 0.08));
        // The radius of 20 reaches 4 px beyond the track, exactly kHalo; a larger circle would be
        // cut off at the widget's edge unless kHalo grew with it.
        p.drawEllipse(centre, 20, 20);
    }
    QColor handleOff = _hovered && enabled ? ThemeRoles::onSurfaceVariant(pal) : outline;
    QColor handleOn = ThemeRoles::onPrimary(pal);
    if (!enabled) {
        handleOff = withAlpha(onSurface, 0.38);
        handleOn = ThemeRoles::surface(pal);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(mix(handleOff, handleOn, t));
    p.drawEllipse(centre, diameter / 2, diameter / 2);
}

void Switch::enterEvent(QEnterEvent* event) {
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Switch::leaveEvent(QEvent* event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void Switch::changeEvent(QEvent* event) {
    // The hint is measured with the font, so a new font makes the old one stale.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

void Switch::nextCheckState() {
    // The base class jumps the handle through checkStateSet; the user's toggle slides it from where it was.
    const double from = _position;
    QAbstractButton::nextCheckState();
    // Undoes any jump made during the base call. isChecked() is read only afterwards, so if a
    // toggled handler sets the state back, the handle goes where the final state says.
    _position = from;
    _animateTo(isChecked());
}

void Switch::checkStateSet() {
    QAbstractButton::checkStateSet();
    // A change made by the program jumps; the user's toggle animates (see nextCheckState).
    _animation->stop();
    _position = isChecked() ? 1.0 : 0.0;
    update();
}

void Switch::_animateTo(bool checked) {
    _animation->stop();
    // Starting from the present position lets a second toggle turn the handle round in mid-slide,
    // for example from 0.6 back to 0.
    _animation->setStartValue(_position);
    _animation->setEndValue(checked ? 1.0 : 0.0);
    _animation->start();
}
