/*
 * Holds the log as a list of lines in which only the last one can be a live progress line. The
 * public methods change the list and then emit changed(); the private ones change it silently, so
 * addJobLine can combine steps and still emit once.
 */
#include "services/output_log.h"

#include <QRegularExpression>

OutputLog::OutputLog(QObject* parent) : QObject(parent) {}

void OutputLog::addJobLine(const QString& line) {
    if (line.startsWith(QLatin1String("Processing: "))) {
        _finalizeLastProgressTo100();
        _lines.append(line);
    } else if (isProgressLine(line)) {
        _upsertProgressLine(line);
    } else {
        _lines.append(line);
    }
    emit changed();
}

void OutputLog::append(const QString& line) {
    _lines.append(line);
    emit changed();
}

void OutputLog::upsertProgressLine(const QString& line) {
    _upsertProgressLine(line);
    emit changed();
}

void OutputLog::finalizeLastProgressTo100() {
    _finalizeLastProgressTo100();
    emit changed();
}

void OutputLog::clear() {
    _lines.clear();
    emit changed();
}

void OutputLog::setLines(QStringList lines) {
    _lines = std::move(lines);
    emit changed();
}

bool OutputLog::isProgressLine(const QString& line) {
    return line.startsWith(QLatin1String("Progress: "));
}

std::optional<double> OutputLog::progressPercent(const QString& line) {
    if (!isProgressLine(line))
        return std::nullopt;
    // Reads "Progress: 42.5% done" as 42.5; without digits and a percent sign after the prefix
    // there is no value.
    static const QRegularExpression percent(QStringLiteral("^Progress:\\s*([0-9]+(?:\\.[0-9]+)?)%"));
    const QRegularExpressionMatch match = percent.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toDouble();
}

// Only the last line is looked at, so any other line in between makes the next progress line start
// afresh.
void OutputLog::_upsertProgressLine(const QString& line) {
    if (!_lines.isEmpty() && isProgressLine(_lines.last()))
        _lines.last() = line;
    else
        _lines.append(line);
}

void OutputLog::_finalizeLastProgressTo100() {
    if (_lines.isEmpty() || !isProgressLine(_lines.last()))
        return;
    // An unreadable percentage counts as 0 and goes on to the pattern below, which changes nothing
    // when it finds no match.
    if (progressPercent(_lines.last()).value_or(0.0) >= 100.0)
        return;
    static const QRegularExpression percent(QStringLiteral("Progress:\\s*[0-9]+(?:\\.[0-9]+)?%"));
    const QRegularExpressionMatch match = percent.match(_lines.last());
    // Only the matched part is replaced: "Progress: 42.5% done" becomes "Progress: 100.0% done".
    if (match.hasMatch())
        _lines.last().replace(match.capturedStart(), match.capturedLength(), QStringLiteral("Progress: 100.0%"));
}
