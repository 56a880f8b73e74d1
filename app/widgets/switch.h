#pragma once

#include <QCheckBox>

// Stand-in until the themed switch lands.
class Switch : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;
};
