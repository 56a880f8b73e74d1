#pragma once

#include <QList>
#include <QStringList>

#include "services/lines/log_line.h"

// The lines' texts, as the output log shows them.
inline QStringList lineTexts(const QList<LogLine>& lines) {
    QStringList texts;
    for (const LogLine& line : lines)
        texts << line.text;
    return texts;
}
