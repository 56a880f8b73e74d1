#pragma once

#include <QString>

#include <optional>
#include <variant>

// What a job's worker sends to the UI, one kind per message.

// One output line. A line the engine logged carries the engine's log level (TESSALY_LOG_*); the job's own
// lines carry none.
struct OutputLineMessage {
    QString line;
    std::optional<int> engineLevel;
};

// Progress of the whole job, 0 to 1, and of the input in progress: input fileIndex (from 1) of fileCount, done
// to the fraction fileFraction.
struct ProgressMessage {
    double progress = 0.0;
    int fileIndex = 0;
    int fileCount = 1;
    double fileFraction = 0.0;
};

// The job's end; nothing of the job follows it. lastError: the error text of the last record that reported
// a failure.
struct CompletedMessage {
    bool succeeded = false;
    std::optional<QString> lastError;
};

using OperationMessage = std::variant<OutputLineMessage, ProgressMessage, CompletedMessage>;
