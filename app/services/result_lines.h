#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include <nlohmann/json.hpp>

#include "services/chd_operation.h"

// What one input's engine result means for the job.
struct ResultOutcome {
    QStringList lines;                    // to show, in order
    bool failed = false;                  // no result, or a record that reports a failure
    std::optional<QString> error;         // a failing record's error text ("Unknown error" when it gives none)
    std::optional<nlohmann::json> record; // a record that reports success, decoded
};

// Turns the engine's result for one input into what the user sees. Pure: no engine, no thread.
//
// No result: "Error: null result for <path>". A record that reports failure (its "success" is not true):
// "Error: " and its "error". A record that reports success, by operation: read, each non-empty line of
// "formatted"; hash, one line per track with the digests it has; extract, the output, the bytes written with
// the disc type, then each file; compress, the lines of "formatted" when there are any, else the output and the
// ratio with the codec. A result that is not a JSON object, or holds a value of the wrong kind, is shown whole
// as one line after the lines made before the fault, and counts as neither success nor failure.
class ResultLines {
public:
    static ResultOutcome forResult(ChdOperation operation, const QString& inputPath,
                                   const std::optional<QString>& result);
};
