#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QFrame;

// A modal alert drawn inside the window over a dimming scrim: a title, a text and text buttons.
// Choosing a button answers with its index; Escape or a click outside the card closes it unanswered.
class ModalAlert : public QWidget {
    Q_OBJECT
public:
    using Answer = std::function<void(std::optional<int>)>;

    // Shows the alert over `window` and returns at once; `answered` runs exactly once, on the UI thread.
    static ModalAlert* ask(QWidget* window, const QString& title, const QString& text, const QStringList& buttons,
                           Answer answered);

    // The alert currently shown over `window`, if any.
    static ModalAlert* current(const QWidget* window);

    void choose(int index) { _finish(index); }
    void dismiss() { _finish(std::nullopt); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ModalAlert(QWidget* window, const QString& title, const QString& text, const QStringList& buttons, Answer answered);
    void _finish(std::optional<int> answer);

    Answer _answered;
    QFrame* _card = nullptr;
    bool _finished = false;
};
