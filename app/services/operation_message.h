#pragma once

#include <QString>

#include <optional>

// What a job's worker sends to the UI through its reply port.
struct OperationMessage {
    virtual ~OperationMessage() = default;
};

// One output line.
struct OutputLineMessage final : OperationMessage {
    explicit OutputLineMessage(QString text) : line(std::move(text)) {}
    QString line;
};

// Progress of the whole job, 0 to 1.
struct ProgressMessage final : OperationMessage {
    explicit ProgressMessage(double value) : progress(value) {}
    double progress;
};

// The job's end; nothing of the job follows it.
struct CompletedMessage final : OperationMessage {
    CompletedMessage(bool ok, std::optional<QString> error) : succeeded(ok), lastError(std::move(error)) {}
    bool succeeded;
    std::optional<QString> lastError;
};
