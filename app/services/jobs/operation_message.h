#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <variant>

#include "services/lines/log_line.h"

// The job's end; nothing of the job follows it. lastError: the error text of the last record that reported
// a failure.
struct CompletedMessage {
    bool succeeded = false;
    std::optional<QString> lastError;
};

// One input's result record as the engine wrote it (empty when it gave none), sent after the input's lines.
struct InputRecord {
    QString input;
    QString json;
};

// What a cancelled job had done to files that are not its outputs (renames, sources moved to the trash, playlists)
// before it stopped: the one message of a job that is still delivered after Cancel.
struct StopReport {
    QList<LogLine> lines;
};

// What a job's worker sends to the UI: a line of the output log (a progress line carries its figures), an input's
// record, the report of a stop, or the end.
using OperationMessage = std::variant<LogLine, InputRecord, StopReport, CompletedMessage>;
