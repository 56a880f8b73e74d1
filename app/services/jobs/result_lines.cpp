/*
 * Words an engine result as log lines, together with whether the input failed and why. Each public
 * function first hands its result to unsuccessful(), which deals with the failing statuses in the
 * same way for every operation. Only when that returns nothing is result.record dereferenced, so
 * the check has to stay ahead of any use of the record. What follows the check is the layout of
 * one operation's success, with absent values replaced through shown() and shownNumber().
 */
#include "services/jobs/result_lines.h"

#include "services/model/job_choices.h"
#include "services/util/float_text.h"

namespace {

const QString kNull = QStringLiteral("null");

QString shown(const std::optional<QString>& value) {
    return value.value_or(kNull);
}

// Tests whether a value is there, not the value itself: a stored 0 shows as "0", and only an
// absent one as "null".
template <typename Number> QString shownNumber(const std::optional<Number>& value) {
    return value ? QString::number(*value) : kNull;
}

// Each non-empty piece between line feeds, untrimmed, with the path it names (of `paths`) marked.
void addFormattedLines(QList<LogLine>& lines, const QString& text, const QStringList& paths) {
    // The split keeps empty pieces, so "a\n\nb" gives "a", "" and "b", and the check below drops
    // the middle one. A piece of spaces alone is kept.
    for (const QString& piece : text.split(QLatin1Char('\n')))
        if (!piece.isEmpty())
            lines.append(LogLine::resultNaming(piece, paths));
}

// The outcome of a result that did not succeed; none for one that did.
template <typename Record>
std::optional<ResultOutcome> unsuccessful(const QString& inputPath, const EngineResult<Record>& result) {
    using Status = typename EngineResult<Record>::Status;
    ResultOutcome outcome;
    switch (result.status) {
    case Status::succeeded:
        return std::nullopt;
    case Status::missing:
        outcome.lines.append(LogLine::resultWithPath(QStringLiteral("Error: null result for "), inputPath));
        // The error stays unset, as there is no record to take a text from; callers must not
        // expect one with every failure.
        outcome.failed = true;
        break;
    case Status::failed:
        outcome.lines.append(LogLine::result(QStringLiteral("Error: ") + result.error));
        // Damage and salvaged files come after the error they belong to; both lists may be empty,
        // which leaves the error line alone.
        for (const QString& line : result.damage)
            outcome.lines.append(LogLine::warning(line));
        for (const QString& file : result.salvaged)
            outcome.lines.append(LogLine::resultWithPath(QStringLiteral("  "), file));
        outcome.failed = true;
        outcome.error = result.error;
        break;
    case Status::unreadable:
        // Shown whole, since it may still say what happened, but never taken for a success.
        outcome.lines.append(
            LogLine::resultWithPath(QStringLiteral("Error: unreadable result record for "), inputPath));
        outcome.lines.append(LogLine::result(result.text));
        // Counts as failed like the other cases, but with a fixed error text, because none could
        // be taken from the record.
        outcome.failed = true;
        outcome.error = QStringLiteral("the engine's result record could not be read");
        break;
    }
    return outcome;
}

} // namespace

ResultOutcome ResultLines::forRead(const QString& inputPath, const ReadResult& result) {
    if (std::optional<ResultOutcome> outcome = unsuccessful(inputPath, result))
        return *outcome;
    ResultOutcome outcome;
    addFormattedLines(outcome.lines, result.record->formatted, {inputPath});
    return outcome;
}

ResultOutcome ResultLines::forHash(const QString& inputPath, const HashResult& result) {
    if (std::optional<ResultOutcome> outcome = unsuccessful(inputPath, result))
        return *outcome;
    ResultOutcome outcome;
    // A record without tracks gives no lines and is still a success.
    for (const HashTrack& track : result.record->tracks) {
        QString line =
            QStringLiteral("Track ") + shownNumber(track.number) + QStringLiteral(" (") + shown(track.type) + u')';
        // Each digest brings its own two leading spaces, so a track without digests ends at the
        // closing parenthesis. One that also lacks its number and type reads "Track null (null)".
        for (auto digest = track.digests.cbegin(); digest != track.digests.cend(); ++digest)
            line += QStringLiteral("  ") + JobChoices::keyOf(digest.key()).toUpper() + QStringLiteral(": ") +
                    digest.value();
        outcome.lines.append(LogLine::result(line));
    }
    return outcome;
}

ResultOutcome ResultLines::forExtract(const QString& inputPath, const ExtractResult& result) {
    if (std::optional<ResultOutcome> outcome = unsuccessful(inputPath, result))
        return *outcome;
    const ExtractRecord& record = *result.record;
    ResultOutcome outcome;
    outcome.lines.append(LogLine::resultWithPath(QStringLiteral("Output: "), shown(record.outputPath)));
    outcome.lines.append(LogLine::result(QStringLiteral("Written: ") + shownNumber(record.bytesWritten) +
                                         QStringLiteral(" bytes  Type: ") + shown(record.detectedType)));
    for (const QString& file : record.files)
        outcome.lines.append(LogLine::resultWithPath(QStringLiteral("  "), file));
    return outcome;
}

ResultOutcome ResultLines::forCreate(const QString& inputPath, const CreateResult& result) {
    if (std::optional<ResultOutcome> outcome = unsuccessful(inputPath, result))
        return *outcome;
    const CreateRecord& record = *result.record;
    ResultOutcome outcome;
    if (!record.formatted.isEmpty()) {
        // Gathers the paths that a formatted line may name: the main output first, then the other
        // outputs, and the input last.
        QStringList paths = record.outputs;
        if (record.outputPath)
            paths.prepend(*record.outputPath);
        addFormattedLines(outcome.lines, record.formatted, paths << inputPath);
        return outcome;
    }
    outcome.lines.append(LogLine::resultWithPath(QStringLiteral("Output: "), shown(record.outputPath)));
    // A ratio of 2 shows as "2.0" here, where QString::number would give "2".
    const QString ratio = record.compressionRatio ? shortestFloatText(*record.compressionRatio) : kNull;
    outcome.lines.append(
        LogLine::result(QStringLiteral("Ratio: ") + ratio + QStringLiteral("  Codec: ") + shown(record.codecUsed)));
    return outcome;
}
