/*
 * Keeps the totals of one batch and turns them into its closing log lines. Successes add to a
 * count and two byte totals, failures are kept with their reason, and building the lines changes
 * none of it. The lines run from the counts through size and time to one line per failure.
 */
#include "services/batch_summary.h"

#include <QLocale>

#include "services/dat/dat_audit.h"

namespace {

QString doneWord(ChdOperation operation) {
    switch (operation) {
    case ChdOperation::read:
        return QStringLiteral("read");
    case ChdOperation::compress:
        return QStringLiteral("created");
    case ChdOperation::extract:
        return QStringLiteral("extracted");
    case ChdOperation::hash:
        return QStringLiteral("hashed");
    }
    return {};
}

} // namespace

void BatchSummary::created(qint64 bytesIn, qint64 bytesOut) {
    ++_succeeded;
    _bytesIn += bytesIn;
    _bytesOut += bytesOut;
}

void BatchSummary::failed(const QString& input, const QString& error) {
    _failures.append({input, error});
}

QList<LogLine> BatchSummary::lines(qint64 elapsedMs) const {
    QStringList counts{DatAudit::grouped(_succeeded) + QLatin1Char(' ') + doneWord(_operation)};
    if (_skipped > 0)
        counts << DatAudit::grouped(_skipped) + QStringLiteral(" skipped");
    // Said only when there are any: the word colours the line.
    if (!_failures.isEmpty())
        counts << DatAudit::grouped(_failures.size()) + QStringLiteral(" failed");
    QList<LogLine> out{
        LogLine::job(QStringLiteral("Summary: %1 inputs: %2").arg(DatAudit::grouped(inputs()), counts.join(", ")))};
    // The test also keeps the division off zero. The percentage is output over input, so 1000
    // bytes in and 250 out give 25.0%, and output larger than its input gives more than 100%.
    if (_operation == ChdOperation::compress && _bytesIn > 0)
        out << LogLine::job(QStringLiteral("Size: %1 in, %2 out (%3%)")
                                .arg(bytesText(_bytesIn), bytesText(_bytesOut),
                                     QString::number(100.0 * double(_bytesOut) / double(_bytesIn), 'f', 1)));
    out << LogLine::job(QStringLiteral("Total time: ") + elapsedText(elapsedMs));
    for (const Failure& failure : _failures)
        out << LogLine::jobWithPath(QStringLiteral("Failed: "), failure.input, QStringLiteral(": ") + failure.error);
    return out;
}

// SI units count in thousands, so 1,500,000 bytes read "1.5 MB"; the C locale keeps the text the
// same on every system.
QString BatchSummary::bytesText(qint64 bytes) {
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// Smaller units are cut off, not rounded, from one minute up: 125,000 ms gives "2 min 05 s" and
// 3,725,000 ms gives "1 h 02 min", its 5 seconds dropped.
QString BatchSummary::elapsedText(qint64 ms) {
    if (ms < 1000)
        return QStringLiteral("%1 ms").arg(ms);
    if (ms < 60'000)
        return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', 1);
    const qint64 seconds = ms / 1000;
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'));
}
