#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include "services/lines/progress_message.h"

// One line of a job's output log as the worker made it: the text users and the log files see, and what the line
// is, so that nobody reads the text back to find out. Make lines with the named constructors.
struct LogLine {
    enum class Kind {
        job,      // the job's own words: its header, working lines, notes and warnings
        input,    // "Processing: <path>": the next input starts
        engine,   // a message the engine logged, at `engineLevel`
        progress, // the live progress line of the input, with its figures
        result,   // a line of an engine result or of the disc database's verdict
        warning,  // a result line that warns, whatever its words: what a damaged CHD has lost
        end,      // the job's last line, "Done." or "Completed with errors."
    };

    Kind kind = Kind::job;
    QString text;
    int engineLevel = 0;      // engine lines: TESSALY_LOG_*
    ProgressMessage progress; // progress lines
    bool failed = false;      // the end line of a job with failures
    // The part of the text that is a path the line names; its words are not the program's.
    qsizetype pathStart = 0;
    qsizetype pathLength = 0;

    static LogLine job(QString text);
    // `before` + path + `after`, the path marked as such.
    static LogLine jobWithPath(const QString& before, const QString& path, const QString& after = {});
    static LogLine input(const QString& path);
    static LogLine engine(QString text, int level);
    // "Progress: <percent>%  File <i>/<n>": the input's percent with one decimal, halves rounded up.
    static LogLine progressOf(const ProgressMessage& figures);
    static LogLine result(QString text);
    static LogLine resultWithPath(const QString& before, const QString& path, const QString& after = {});
    static LogLine warning(QString text);
    // A result line written by the engine: the first of `paths` (or else of their file names) found in it is marked.
    static LogLine resultNaming(QString text, const QStringList& paths);
    static LogLine end(bool succeeded);
    // The last line of a job the user cancelled.
    static LogLine cancelled();

    QStringView path() const { return QStringView(text).mid(pathStart, pathLength); }
    // The text with the path left out: the words the program wrote.
    QString words() const;

    bool operator==(const LogLine&) const = default;
};
