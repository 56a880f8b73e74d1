/*
 * Shows a question as a card over a dimmed window and reports the answer through a callback. ask()
 * creates the alert as a child of the window and returns at once, without waiting. A button click
 * ends in _finish(), which hides the alert, schedules its deletion and calls back, at most once.
 * The alert filters the window's events to keep covering it.
 */
#include "widgets/modal_alert.h"

#include "theme/widget_styles.h"

#include "theme/theme_roles.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

ModalAlert* ModalAlert::ask(QWidget* window, const QString& title, const QString& text, const QStringList& buttons,
                            Answer answered) {
    auto* alert = new ModalAlert(window, title, text, buttons, std::move(answered));
    alert->show();
    alert->raise();
    // Focus moves to the alert so that Escape reaches its keyPressEvent().
    alert->setFocus();
    return alert;
}

ModalAlert* ModalAlert::current(const QWidget* window) {
    // An answered alert lingers until its deferred deletion; it no longer counts.
    for (ModalAlert* alert : window->findChildren<ModalAlert*>(Qt::FindDirectChildrenOnly))
        if (!alert->_finished)
            return alert;
    return nullptr;
}

ModalAlert::ModalAlert(QWidget* window, const QString& title, const QString& text, const QStringList& buttons,
                       Answer answered)
    : QWidget(window), _answered(std::move(answered)) {
    setObjectName(QStringLiteral("modalAlert"));
    setGeometry(window->rect());
    setFocusPolicy(Qt::StrongFocus);
    window->installEventFilter(this);

    _card = new QFrame(this);
    _card->setObjectName(QStringLiteral("alertCard"));
    _card->setAccessibleName(title);
    _card->setAccessibleDescription(text);
    _card->setAutoFillBackground(true);
    _card->setBackgroundRole(QPalette::AlternateBase);
    auto* column = new QVBoxLayout(_card);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(16);
    auto* heading = new QLabel(title);
    WidgetStyles::setTextStyle(heading, WidgetStyles::Text::Title);
    column->addWidget(heading);
    auto* body = new QLabel(text);
    body->setWordWrap(true);
    column->addWidget(body);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (int i = 0; i < buttons.size(); ++i) {
        auto* button = new QPushButton(buttons[i]);
        WidgetStyles::setButtonStyle(button, WidgetStyles::Button::Text);
        // The button's index in `buttons` is what the callback receives.
        connect(button, &QPushButton::clicked, this, [this, i] { _finish(i); });
        row->addWidget(button);
    }
    column->addLayout(row);
    // Leaves 24 on each side within limits of 280 and 400: a window 360 wide gives 312, one 1000
    // wide gives 400. The width is fixed before adjustSize() because the wrapped text's height
    // depends on it.
    _card->setFixedWidth(qMin(400, qMax(280, window->width() - 48)));
    _card->adjustSize();
    _card->move((width() - _card->width()) / 2, (height() - _card->height()) / 2);
}

bool ModalAlert::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        // A child widget outside any layout does not follow its parent's size, so it is fitted by
        // hand. The event is only watched, and the window still handles it.
        setGeometry(parentWidget()->rect());
        _card->move((width() - _card->width()) / 2, (height() - _card->height()) / 2);
    }
    return QWidget::eventFilter(watched, event);
}

void ModalAlert::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ModalAlert::mousePressEvent(QMouseEvent* event) {
    // Presses the card does not use arrive here too, so the position is tested. The base class is
    // not called, which keeps the press from passing on to the window.
    if (!_card->geometry().contains(event->position().toPoint()))
        dismiss();
}

void ModalAlert::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 82));
}

void ModalAlert::_finish(std::optional<int> answer) {
    if (_finished)
        return;
    // Set before the callback, so that current() already skips this alert if the callback looks
    // for one or asks anew.
    _finished = true;
    hide();
    // Deletion is deferred because this can run inside a button's clicked signal, and that button
    // is a child of the alert.
    deleteLater();
    if (_answered)
        _answered(answer);
}
