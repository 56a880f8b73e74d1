/*
 * Builds number texts from fixed patterns and the C locale, so that the user's locale has no
 * effect on them.
 */
#include "services/util/number_text.h"

#include <QLocale>

QString NumberText::grouped(qint64 number) {
    const QString digits = QString::number(number < 0 ? -number : number);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: for 1492 that is
        // at i = 1, with three left.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return number < 0 ? QLatin1Char('-') + out : out;
}

QString NumberText::dataSize(qint64 bytes) {
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString NumberText::byteCount(qint64 bytes) {
    return grouped(bytes) + QStringLiteral(" bytes");
}

QString NumberText::duration(qint64 ms) {
    if (ms < 1000)
        return QStringLiteral("%1 ms").arg(ms);
    if (ms < 60'000)
        return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', 1);
    // Whole seconds from here on, the rest cut off: 185,900 ms counts as 185 s, "3 min 05 s".
    const qint64 seconds = ms / 1000;
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'));
}
