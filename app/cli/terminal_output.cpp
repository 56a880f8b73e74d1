#include "cli/terminal_output.h"

#include <nlohmann/json.hpp>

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

} // namespace

TerminalOutput::TerminalOutput(std::FILE* stream, std::FILE* errors, bool json, bool interactive)
    : _stream(stream), _errors(errors), _json(json), _interactive(interactive) {}

void TerminalOutput::line(const LogLine& line) {
    if (_json)
        return;
    if (line.kind == LogLine::Kind::progress) {
        if (!_interactive)
            return;
        _write(kClearLine + line.text.toUtf8());
        _progressShown = true;
        return;
    }
    finish();
    _write(line.text.toUtf8() + '\n');
}

void TerminalOutput::record(const InputRecord& record) {
    if (!_json)
        return;
    _recorded.insert(record.input);
    _write(recordLine(record) + '\n');
}

void TerminalOutput::recordsMissing(const QStringList& inputs, const QString& error) {
    if (!_json)
        return;
    for (const QString& input : inputs)
        if (!_recorded.contains(input)) {
            _recorded.insert(input);
            _write(failureLine(input, error) + '\n');
        }
}

void TerminalOutput::note(const QString& text) {
    finish();
    if (_json) {
        std::fputs(qPrintable(text + u'\n'), _errors);
        return;
    }
    _write(text.toUtf8() + '\n');
}

void TerminalOutput::finish() {
    if (!_progressShown)
        return;
    _progressShown = false;
    _write(kClearLine);
}

QByteArray TerminalOutput::recordLine(const InputRecord& record) {
    if (record.json.trimmed().isEmpty())
        return failureLine(record.input, QStringLiteral("the engine gave no result"));
    const Json parsed = Json::parse(record.json.toStdString(), nullptr, false);
    if (!parsed.is_object())
        return failureLine(record.input, QStringLiteral("the engine's result is not a JSON object: ") + record.json);
    if (parsed.contains("input"))
        return compact(parsed);
    Json withInput = Json::object();
    withInput["input"] = utf8(record.input);
    for (const auto& [key, value] : parsed.items())
        withInput[key] = value;
    return compact(withInput);
}

void TerminalOutput::_write(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), _stream);
    std::fflush(_stream);
}
