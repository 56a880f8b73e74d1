#pragma once

#include <QList>

#include "services/engine/engine_records.h"
#include "services/model/job_choices.h"

// When a disc database is set, the hash job asks the engine for SHA-1 and CRC32 as well as the algorithms the user
// selected, in the same read of the CHD, and then shows only the selected ones. An empty selection means SHA-1,
// as the engine reads it.
class VerificationDigests {
public:
    // The selected algorithms, then SHA-1 and CRC32 when `verifying` and they are missing.
    static QList<HashAlgorithm> algorithmsToCompute(const QList<HashAlgorithm>& selected, bool verifying);
    // Removes from each track the digests the user did not select.
    static void keepSelected(HashRecord& record, const QList<HashAlgorithm>& selected);
};
