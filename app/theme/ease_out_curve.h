#pragma once

#include <QEasingCurve>

// The ease-out timing curve of the window's animations: the cubic Bézier (0, 0)-(0.58, 1).
QEasingCurve easeOutCurve();
