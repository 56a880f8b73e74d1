/*
 * Adds up the outcomes of a batch and words them as its closing log lines. created and failed feed
 * the totals; lines only reads them, so calling it changes nothing.
 */
#include "services/jobs/batch_summary.h"

#include "services/util/number_text.h"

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

// Failures are kept in the order reported, and an input reported twice is listed and counted
// twice.
void BatchSummary::failed(const QString& input, const QString& error) {
    _failures.append({input, error});
}

QList<LogLine> BatchSummary::lines(qint64 elapsedMs) const {
    // The success count is given even when it is 0, unlike the skipped and failed counts.
    QStringList counts{NumberText::grouped(_succeeded) + QLatin1Char(' ') + doneWord(_operation)};
    if (_skipped > 0)
        counts << NumberText::grouped(_skipped) + QStringLiteral(" skipped");
    // Said only when there are any: the word colours the line.
    if (!_failures.isEmpty())
        counts << NumberText::grouped(_failures.size()) + QStringLiteral(" failed");
    QList<LogLine> out{
        LogLine::job(QStringLiteral("Summary: %1 inputs: %2").arg(NumberText::grouped(inputs()), counts.join(", ")))};
    // The test for input bytes also keeps the division below from having a zero divisor. 700 bytes
    // in and 350 out give 50.0%.
    if (_operation == ChdOperation::compress && _bytesIn > 0)
        out << LogLine::job(QStringLiteral("Size: %1 in, %2 out (%3%)")
                                .arg(NumberText::dataSize(_bytesIn), NumberText::dataSize(_bytesOut),
                                     QString::number(100.0 * double(_bytesOut) / double(_bytesIn), 'f', 1)));
    out << LogLine::job(QStringLiteral("Total time: ") + NumberText::duration(elapsedMs));
    // One line per failure, after the totals, with the path handed over apart from the text around
    // it.
    for (const Failure& failure : _failures)
        out << LogLine::jobWithPath(QStringLiteral("Failed: "), failure.input, QStringLiteral(": ") + failure.error);
    return out;
}
