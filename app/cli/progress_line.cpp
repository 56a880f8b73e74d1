/*
 * Turns progress messages into one line of text. start() sets the zero point for the time and the
 * speed, update() keeps the newest message, and ended() builds the closing line from it and then
 * forgets it.
 */
#include "cli/progress_line.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 kSecondMs = 1000;

// Percent with one decimal, halves rounded up, as the progress lines of the log.
QString percentText(double fraction) {
    // 0.41857 becomes 419.07, is cut to 419 and shown as "41.9".
    return QString::number(std::floor(fraction * 1000.0 + 0.5) / 10.0, 'f', 1);
}

QString speedText(double bytesPerSecond) {
    const double megabytes = bytesPerSecond / 1e6;
    return QString::number(megabytes, 'f', megabytes < 10.0 ? 1 : 0) + QStringLiteral(" MB/s");
}

} // namespace

ProgressLine::ProgressLine(MillisecondClock clock) : _clock(std::move(clock)) {}

void ProgressLine::start(qint64 archiveBytes) {
    _startedMs = _clock();
    _archiveBytes = archiveBytes;
    // An input that never reports must not close with the figures of the one before it.
    _last.reset();
}

QString ProgressLine::update(const ProgressMessage& message) {
    _last = message;
    return _text(false);
}

std::optional<QString> ProgressLine::ended() {
    if (!_last)
        return std::nullopt;
    const QString text = _text(true);
    _last.reset();
    return text;
}

QString ProgressLine::clockText(qint64 ms) {
    const qint64 seconds = std::max<qint64>(0, ms) / kSecondMs;
    if (seconds < 3600)
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString ProgressLine::_text(bool closing) const {
    const ProgressMessage& m = *_last;
    const qint64 elapsedMs = _clock() - _startedMs;
    QString text = QStringLiteral("Disc %1 of %2  %3 %")
                       .arg(QString::number(m.fileIndex), QString::number(m.fileCount), percentText(m.fileFraction));
    // Also keeps the divisions below from dividing by zero.
    if (elapsedMs < kSecondMs || m.fileFraction <= 0.0)
        return text;
    const double bytes = _archiveBytes >= 0 ? m.fileFraction * double(_archiveBytes) : double(m.done);
    text += QStringLiteral("  ") + speedText(bytes * 1000.0 / double(elapsedMs)) + QStringLiteral("  ") +
            clockText(elapsedMs) + QStringLiteral(" elapsed");
    if (!closing && m.fileFraction < 1.0) {
        // Assumes the pace so far holds: 72 s at 0.419 leave about 99.8 s, and the added 500 ms
        // round that to "1:40".
        const double leftMs = double(elapsedMs) * (1.0 - m.fileFraction) / m.fileFraction;
        text += QStringLiteral(", ") + clockText(qint64(leftMs + 500.0)) + QStringLiteral(" left");
    }
    return text;
}
