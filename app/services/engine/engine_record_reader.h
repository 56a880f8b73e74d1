#pragma once

#include <QString>

#include <optional>

#include "services/engine/engine_records.h"

// Reads an engine result record (JSON text) into its typed value. Pure; the binding calls it once per record.
// A record that is not a JSON object or holds a value of another kind than its key has is unreadable.
class EngineRecordReader {
public:
    static ReadResult read(const std::optional<QString>& text);
    static HashResult hash(const std::optional<QString>& text);
    static ExtractResult extract(const std::optional<QString>& text);
    static CreateResult create(const std::optional<QString>& text);

    // A successful hash record as the engine writes it: what is remembered of a file hashed earlier.
    static QString hashText(const HashRecord& record);
};
