#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdio>

#include "cli/command_line.h"
#include "cli/output_stream.h"
#include "cli/progress_line.h"
#include "services/jobs/operation_message.h"
#include "services/lines/log_line.h"

// What a terminal job prints. Its log goes to standard output, or with json to the error stream, where standard
// output holds each input's record as one compact JSON object per line. Warnings and errors go to the error stream as
// well (once when both streams reach one file). On a terminal the progress is one line that updates in place and is
// cleared before the next line; elsewhere each disc ends with one line of its figures. The job's lines naming its
// reports and audit ("Report: ...", "Audit: ...") go into the records too. Quiet leaves only warnings and errors, on
// the error stream.
class TerminalOutput {
public:
    struct Setup {
        bool json = false;
        TerminalCommand::Verbosity verbosity = TerminalCommand::Verbosity::normal;
        bool outIsTerminal = false;
        bool errorsAreTerminal = false;
        bool sameFile = false;  // both streams reach one file or terminal
        MillisecondClock clock; // times the progress; empty: the system clock
    };

    TerminalOutput(std::FILE* out, std::FILE* errors, Setup setup);

    void line(const LogLine& line);
    void record(const InputRecord& record);
    // The record of each input in `inputs` that got none, a failure with `error`.
    void recordsMissing(const QStringList& inputs, const QString& error);
    // Records come only at the end, each naming the files written for the whole job (a hash job of several CHDs).
    void holdRecordsUntilEnd() { _holding = true; }
    // A line of the program's own after the job's lines, such as "Cancelled.".
    void note(const QString& text);
    // "tessaly: <text>" on the error stream.
    void error(const QString& text);
    // The listing's progress ("Listing ... 12,000 files"), on a terminal only.
    void listing(const QString& text);
    // The job's end: the progress line cleared, the held records.
    void finish();

    // Why standard output could not be written; empty when it could.
    QString failure() const { return _out.failure(); }

    // The record as one line of compact JSON with "input" first; a text that is no JSON object becomes a failure.
    // What the job added follows the engine's fields: "path" (where a renamed file is now), "verdict" and "reports".
    static QByteArray recordLine(const InputRecord& record, const QStringList& reports = {});

private:
    struct Held {
        InputRecord record;
        QStringList reports;
    };

    OutputStream& _talk() { return _setup.json ? _errors : _out; }
    bool _quiet() const { return _setup.verbosity == TerminalCommand::Verbosity::quiet; }
    void _showProgress(const QString& text);
    void _clearProgress();

    OutputStream _out;
    OutputStream _errors;
    const Setup _setup;
    ProgressLine _progress;
    bool _progressShown = false;
    bool _inInput = false;
    bool _holding = false;
    QStringList _inputReports; // written while the current input ran
    QStringList _jobReports;   // written for the whole job
    QList<Held> _held;
    QSet<QString> _recorded;
};
