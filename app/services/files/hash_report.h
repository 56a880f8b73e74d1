#pragma once

#include "services/dat/dat_verdict.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <utility>

// One hashed CHD as its reports show it: "<name>.hashes.txt" (the job's lines for it), "<name>.hashes.json" and
// "<name>.hashes.svg" (a card to open in a browser).
struct HashReport {
    struct Track {
        std::optional<qint64> number;
        std::optional<QString> type;
        std::optional<quint64> size;
        QList<std::pair<QString, QString>> digests; // (algorithm key, hexadecimal digest), in the job's order
    };

    QString chdPath;
    std::optional<QString> mediaType;
    QList<Track> tracks;               // with the digests the user selected
    QStringList lines;                 // the job's lines for this CHD, as shown
    std::optional<DatVerdict> verdict; // none when no disc database was set
    QDateTime hashedAt;

    // The lines, each ending in a line feed (UTF-8).
    QByteArray text() const;
    // {"file", "media_type", "hashed_at", "tracks": [{"track", "type", "size", digests...}], "dat": verdict or null}
    QByteArray json() const;
    // The object json() prints, for reports that gather several CHDs.
    nlohmann::ordered_json jsonObject() const;
};
