#pragma once

#include <QColor>
#include <QPalette>

#include "services/lines/line_tone.h"

// The colours of the output log's tones: red for failures, orange for warnings, green for success; plain lines take
// the theme's on-surface colour.
class LineColors {
public:
    static QColor of(LineTone tone, const QPalette& palette);
};
