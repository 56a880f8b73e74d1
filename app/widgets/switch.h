#pragma once

#include <QAbstractButton>

class QVariantAnimation;

// A Material switch. With a text it is a whole settings row: the title (and an optional subtitle)
// on the left, the switch at the right end, and a click anywhere on the row toggles it. Checkable
// by construction; use isChecked()/setChecked() and the toggled signal as with any button.
class Switch : public QAbstractButton {
    Q_OBJECT

public:
    explicit Switch(QWidget* parent = nullptr);
    explicit Switch(const QString& text, QWidget* parent = nullptr);

    void setSubtitle(const QString& subtitle);
    QString subtitle() const { return _subtitle; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Called for every change of the checked state, by click, key or setChecked().
    void checkStateSet() override;
    void nextCheckState() override;

private:
    QRectF _trackRect() const;
    QFont _subtitleFont() const;
    void _animateTo(bool checked);

    QString _subtitle;
    QVariantAnimation* _animation = nullptr;
    double _position = 0.0; // 0 off, 1 on; animated in between
    bool _hovered = false;
};
