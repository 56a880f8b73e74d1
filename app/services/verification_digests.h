#pragma once

#include <QStringList>

#include <nlohmann/json_fwd.hpp>

// When a disc database is set, the hash job asks the engine for SHA-1 and CRC32 as well as the algorithms the user
// selected, in the same read of the CHD, and then shows only the selected ones.
class VerificationDigests {
public:
    // The selected algorithms, then "sha1" and "crc32" when `verifying` and they are missing (an empty selection
    // means SHA-1).
    static QStringList algorithmsToCompute(const QStringList& selected, bool verifying);
    // Removes from each track of a hash record the digests the user did not select (an empty selection means
    // SHA-1, as the engine reads it).
    static void keepSelected(nlohmann::json& record, const QStringList& selected);
};
