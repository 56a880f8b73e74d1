#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "services/engine/engine_records.h"
#include "services/lines/log_line.h"

// What one input's engine result means for the job.
struct ResultOutcome {
    QList<LogLine> lines;         // to show, in order
    bool failed = false;          // no record, one that cannot be read, or one that reports a failure
    std::optional<QString> error; // a failing record's error text
};

// Turns the engine's result for one input into what the user sees. Pure: no engine, no thread.
//
// No record: "Error: null result for <path>". A record that reports failure: "Error: " and its error, then a
// damaged CHD's lines (warnings) and the files a salvaging extract wrote. A record
// that cannot be read is shown whole as one line and counts as neither success nor failure. A record that reports
// success, by operation: read, each non-empty line of "formatted"; hash, one line per track with the digests it
// has; extract, the output, the bytes written with the disc type, then each file; create, the lines of
// "formatted" when there are any, else the output and the ratio with the codec. A value the record leaves out
// shows as "null".
class ResultLines {
public:
    static ResultOutcome forRead(const QString& inputPath, const ReadResult& result);
    static ResultOutcome forHash(const QString& inputPath, const HashResult& result);
    static ResultOutcome forExtract(const QString& inputPath, const ExtractResult& result);
    static ResultOutcome forCreate(const QString& inputPath, const CreateResult& result);
};
