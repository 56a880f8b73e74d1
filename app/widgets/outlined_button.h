#pragma once

#include "widgets/material_icons.h"

#include <QPushButton>

// A Material outlined button: a rounded outline, a leading icon and a label in the primary colour, all
// taken from the palette, so it follows the theme like the rest of the window.
class OutlinedButton : public QPushButton {
    Q_OBJECT

public:
    OutlinedButton(MaterialIcon icon, const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MaterialIcon _icon;
    QString _iconFamily;
};
