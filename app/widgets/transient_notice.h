#pragma once

#include <QString>

class QWidget;

// Stand-in until the themed notice lands.
namespace TransientNotice {
void show(QWidget* anchor, const QString& text, int milliseconds);
}
