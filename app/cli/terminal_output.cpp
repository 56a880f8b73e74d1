/*
 * Turns a job's log lines and input records into terminal text or, with json, into one object per
 * input. line() follows which input is being worked on, so that a report named meanwhile goes with
 * that input's record and any other with the job's. record() closes the input and writes its
 * object at once, or holds it until finish() can add the job's own reports. An updating progress
 * line is erased before the next line of text.
 */
#include "cli/terminal_output.h"

#include <QFileInfo>

#include <chrono>

#include <nlohmann/json.hpp>

#include "services/lines/line_tone.h"
#include "services/model/file_kind.h"

namespace {

using Json = nlohmann::ordered_json;

// Back to the line's start, then erase to its end.
constexpr char kClearLine[] = "\r\x1b[K";

std::string utf8(const QString& text) {
    return text.toStdString();
}

QByteArray compact(const Json& json) {
    // Text that is not valid UTF-8 would throw; its bad bytes become U+FFFD instead.
    return QByteArray::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QByteArray failureLine(const QString& input, const QString& error) {
    Json json = Json::object();
    json["input"] = utf8(input);
    json["success"] = false;
    json["error"] = utf8(error);
    return compact(json);
}

// Only differences between readings matter to the progress line, so the fallback is the steady
// clock, which a change of the system time does not move.
MillisecondClock orSystemClock(MillisecondClock clock) {
    if (clock)
        return clock;
    return [] {
        return qint64(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };
}

bool isProblem(const LogLine& line) {
    const LineTone tone = lineTone(line);
    return tone == LineTone::failure || tone == LineTone::warning;
}

} // namespace

TerminalOutput::TerminalOutput(std::FILE* out, std::FILE* errors, Setup setup)
    : _out(out, setup.outIsTerminal), _errors(errors, setup.errorsAreTerminal), _setup(std::move(setup)),
      _progress(orSystemClock(_setup.clock)) {}

void TerminalOutput::line(const LogLine& line) {
    switch (line.kind) {
    case LogLine::Kind::progress:
        // The figures are kept even when nothing is shown, since ended() builds the closing line
        // from them.
        if (!_quiet() && _talk().isTerminal())
            _showProgress(_progress.update(line.progress));
        else
            _progress.update(line.progress);
        return;
    case LogLine::Kind::job:
        // The job names each report and audit file it wrote; the records carry them.
        if (const QString words = line.words(); !line.path().isEmpty() && (words == u"Report: " || words == u"Audit: "))
            (_inInput ? _inputReports : _jobReports) << line.path().toString();
        break;
    case LogLine::Kind::input:
        _inInput = true;
        _inputReports.clear();
        // With -1 the speed comes from the message's own count instead of a share of the file's
        // size.
        _progress.start(FileKind::isArchive(line.path()) ? QFileInfo(line.path().toString()).size() : -1);
        break;
    default:
        break;
    }
    const bool problem = isProblem(line);
    if (_quiet()) {
        if (problem)
            error(line.text);
        return;
    }
    _clearProgress();
    _talk().writeLine(line.text);
    // With both streams on the same file, the problem would appear twice.
    if (problem && !_setup.json && !_setup.sameFile)
        _errors.writeLine(line.text);
}

void TerminalOutput::record(const InputRecord& record) {
    _inInput = false;
    // ended() is called in every mode because it also drops the input's last figures.
    if (const std::optional<QString> closing = _progress.ended(); closing && !_quiet() && !_talk().isTerminal())
        _talk().writeLine(*closing);
    if (!_setup.json)
        return;
    // Noted even when the record is only held, so recordsMissing() does not add a failure for the
    // same input.
    _recorded.insert(record.input);
    if (_holding)
        _held.append({record, _inputReports});
    else
        _out.writeRaw(recordLine(record, _inputReports) + '\n');
}

void TerminalOutput::recordsMissing(const QStringList& inputs, const QString& error) {
    if (!_setup.json)
        return;
    for (const QString& input : inputs)
        if (!_recorded.contains(input)) {
            // Noted inside the loop, so an input listed twice gets one record.
            _recorded.insert(input);
            _out.writeRaw(failureLine(input, error) + '\n');
        }
}

void TerminalOutput::note(const QString& text) {
    _clearProgress();
    (_quiet() ? _errors : _talk()).writeLine(text);
}

void TerminalOutput::error(const QString& text) {
    _clearProgress();
    _errors.writeLine(text);
}

void TerminalOutput::listing(const QString& text) {
    if (!_quiet() && _talk().isTerminal())
        _showProgress(text);
}

void TerminalOutput::finish() {
    _clearProgress();
    // The list is emptied before it is written, so a second finish() repeats no record.
    for (const Held& held : std::exchange(_held, {}))
        _out.writeRaw(recordLine(held.record, held.reports + _jobReports) + '\n');
}

void TerminalOutput::_showProgress(const QString& text) {
    // Without the erase, a shorter text would leave the tail of the longer one before it.
    _talk().writeRaw(kClearLine);
    _talk().writeText(text);
    _progressShown = true;
}

void TerminalOutput::_clearProgress() {
    if (!_progressShown)
        return;
    _progressShown = false;
    _talk().writeRaw(kClearLine);
}

QByteArray TerminalOutput::recordLine(const InputRecord& record, const QStringList& reports) {
    if (record.json.trimmed().isEmpty())
        return failureLine(record.input, QStringLiteral("the engine gave no result"));
    // With exceptions off, text that does not parse gives a discarded value, which is no object
    // and so ends in the failure below.
    const Json parsed = Json::parse(record.json.toStdString(), nullptr, false);
    if (!parsed.is_object())
        return failureLine(record.input, QStringLiteral("the engine's result is not a JSON object: ") + record.json);
    Json out = Json::object();
    // The keys keep their insertion order, so a missing "input" is added before the others are
    // copied.
    if (!parsed.contains("input"))
        out["input"] = utf8(record.input);
    for (const auto& [key, value] : parsed.items())
        out[key] = value;
    // This key and those below are set after the copy and replace the engine's value of the same
    // name.
    if (!record.path.isEmpty())
        out["path"] = utf8(record.path);
    if (const std::optional<DatVerdict>& verdict = record.verdict) {
        out["verdict"] = {{"outcome", DatVerdict::outcomeKey(verdict->outcome)},
                          {"entry", utf8(verdict->entry)},
                          {"database", utf8(verdict->database)},
                          {"dat_file", utf8(verdict->datFile)}};
    }
    if (!reports.isEmpty()) {
        Json files = Json::array();
        for (const QString& report : reports)
            files.push_back(utf8(report));
        out["reports"] = std::move(files);
    }
    return compact(out);
}
