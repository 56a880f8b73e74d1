#pragma once

#include "services/dat/dat_verdict.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

// One hashed CHD as its reports show it: "<name>.hashes.txt" (the job's lines for it), "<name>.hashes.json" and
// "<name>.hashes.svg" (a card to open in a browser).
struct HashReport {
    QString chdPath;
    nlohmann::json record;             // the engine's hash record, holding the digests the user selected
    QStringList lines;                 // the job's lines for this CHD, as shown
    std::optional<DatVerdict> verdict; // none when no disc database was set
    QDateTime hashedAt;

    // The lines, each ending in a line feed (UTF-8).
    QByteArray text() const;
    // {"file", "media_type", "hashed_at", "tracks": [{"track", "type", "size", digests...}], "dat": verdict or null}
    QByteArray json() const;
};
