#pragma once

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

// A Material snackbar: a short text at the bottom centre of a window that goes away by itself. It
// does not take the pointer or the keyboard focus. One notice per window: a new one replaces the old.
class TransientNotice : public QWidget {
    Q_OBJECT

public:
    // Shows text at the bottom of anchor's window for durationMs, then fades it out and deletes it.
    // The returned pointer is only for inspection; it goes stale when the notice is gone.
    static TransientNotice* showMessage(QWidget* anchor, const QString& text, int durationMs = 1000);

    QString text() const { return _text; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TransientNotice(QWidget* window, const QString& text);

    void _place();
    void _fadeTo(double opacity);

    QString _text;
    QGraphicsOpacityEffect* _opacity = nullptr;
    QPropertyAnimation* _fade = nullptr;
};
