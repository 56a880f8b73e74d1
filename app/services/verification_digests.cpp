/*
 * Widens the list of hash algorithms before a job and strips the extra digests from its JSON
 * record afterwards. When verifying, both steps read the selection through normalized(), so names
 * match whatever their case or padding.
 */
#include "services/verification_digests.h"

#include <nlohmann/json.hpp>

namespace {

const char* const digestKeys[] = {"sha1", "md5", "crc32", "sha256", "xxh3"};

// Blank entries are dropped: {" MD5 ", ""} gives {"md5"}.
QStringList normalized(const QStringList& selected) {
    QStringList names;
    for (const QString& name : selected)
        if (!name.trimmed().isEmpty())
            names << name.trimmed().toLower();
    if (names.isEmpty())
        names << QStringLiteral("sha1");
    return names;
}

} // namespace

QStringList VerificationDigests::algorithmsToCompute(const QStringList& selected, bool verifying) {
    // Without verifying, the selection passes through untouched, even when empty.
    if (!verifying)
        return selected;
    QStringList algorithms = normalized(selected);
    for (const QString& needed : {QStringLiteral("sha1"), QStringLiteral("crc32")})
        if (!algorithms.contains(needed))
            algorithms << needed;
    return algorithms;
}

void VerificationDigests::keepSelected(nlohmann::json& record, const QStringList& selected) {
    const QStringList keep = normalized(selected);
    const auto tracks = record.find("tracks");
    // A record without a tracks array is left as it is.
    if (tracks == record.end() || !tracks->is_array())
        return;
    for (nlohmann::json& track : *tracks)
        if (track.is_object())
            for (const char* key : digestKeys)
                if (!keep.contains(QLatin1String(key)))
                    track.erase(key);
}
