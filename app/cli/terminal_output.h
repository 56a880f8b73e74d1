#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdio>

#include "services/jobs/operation_message.h"
#include "services/lines/log_line.h"

// What a terminal job prints on standard output: the job's lines one per line, or with json each input's record as
// one compact JSON object per line. On a terminal the progress lines share one line that updates in place and is
// cleared before the next line; elsewhere they are left out. Every write is flushed at once, so a reader of a pipe
// sees each line as it comes.
class TerminalOutput {
public:
    // errors: where notes go when the stream holds JSON; interactive: the stream is a terminal.
    TerminalOutput(std::FILE* stream, std::FILE* errors, bool json, bool interactive);

    void line(const LogLine& line);
    void record(const InputRecord& record);
    // The record of each input in `inputs` that got none, a failure with `error`.
    void recordsMissing(const QStringList& inputs, const QString& error);
    // A line of the program's own after the job's lines, such as "Cancelled."; with json it goes to `errors`.
    void note(const QString& text);
    // Clears an updating progress line.
    void finish();

    // The record as one line of compact JSON with "input" first; a text that is no JSON object becomes a failure.
    static QByteArray recordLine(const InputRecord& record);

private:
    void _write(const QByteArray& bytes);

    std::FILE* _stream;
    std::FILE* _errors;
    const bool _json;
    const bool _interactive;
    bool _progressShown = false;
    QSet<QString> _recorded;
};
