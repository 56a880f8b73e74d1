/*
 * Keeps the log as a list whose last line may be provisional: a progress line, known by its kind,
 * or a status note, known by `_endsInStatus`. The methods that add or replace job lines drop that
 * flag first, so a later setStatus() or clearStatus() cannot overwrite or remove a job's line.
 */
#include "services/lines/output_log.h"

OutputLog::OutputLog(QObject* parent) : QObject(parent) {}

QStringList OutputLog::texts() const {
    QStringList out;
    out.reserve(_lines.size());
    for (const LogLine& line : _lines)
        out.append(line.text);
    return out;
}

void OutputLog::add(const LogLine& line) {
    _endsInStatus = false;
    // This has to come before the append, since only the last line is looked at; the private
    // variant emits nothing, so add() still signals once.
    if (line.kind == LogLine::Kind::input)
        _completeProgress();
    if (line.kind == LogLine::Kind::progress && _endsInProgress())
        _lines.last() = line;
    else
        _lines.append(line);
    emit changed();
}

void OutputLog::append(const LogLine& line) {
    _endsInStatus = false;
    _lines.append(line);
    emit changed();
}

void OutputLog::completeProgress() {
    _completeProgress();
    emit changed();
}

void OutputLog::clear() {
    _endsInStatus = false;
    _lines.clear();
    emit changed();
}

void OutputLog::setLines(const QStringList& jobLines) {
    _endsInStatus = false;
    _lines.clear();
    _lines.reserve(jobLines.size());
    for (const QString& text : jobLines)
        _lines.append(LogLine::job(text));
    emit changed();
}

void OutputLog::setStatus(const QString& text) {
    if (_endsInStatus)
        _lines.last() = LogLine::job(text);
    else
        _lines.append(LogLine::job(text));
    _endsInStatus = true;
    emit changed();
}

void OutputLog::clearStatus() {
    // Without a note the last line belongs to the job, or the list is empty and removeLast() would
    // be invalid.
    if (!_endsInStatus)
        return;
    _lines.removeLast();
    _endsInStatus = false;
    emit changed();
}

bool OutputLog::_endsInProgress() const {
    return !_lines.isEmpty() && _lines.last().kind == LogLine::Kind::progress;
}

void OutputLog::_completeProgress() {
    if (!_endsInProgress() || _lines.last().progress.fileFraction >= 1.0)
        return;
    // The line is rebuilt from its figures, so text and numbers agree: 0.42 of file 2/3 becomes
    // "Progress: 100.0%  File 2/3".
    ProgressMessage figures = _lines.last().progress;
    figures.fileFraction = 1.0;
    _lines.last() = LogLine::progressOf(figures);
}
