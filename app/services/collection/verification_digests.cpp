/*
 * Widens the set of algorithms before a CHD is read and narrows the digests again afterwards. Both
 * steps turn an empty selection into SHA-1 the same way, so they agree on what was selected.
 */
#include "services/collection/verification_digests.h"

namespace {

QList<HashAlgorithm> normalized(const QList<HashAlgorithm>& selected) {
    return selected.isEmpty() ? QList<HashAlgorithm>{HashAlgorithm::sha1} : selected;
}

} // namespace

QList<HashAlgorithm> VerificationDigests::algorithmsToCompute(const QList<HashAlgorithm>& selected, bool verifying) {
    if (!verifying)
        return selected;
    QList<HashAlgorithm> algorithms = normalized(selected);
    // An empty selection gives SHA-1, CRC32; a selection of CRC32 alone gives CRC32, SHA-1.
    for (HashAlgorithm needed : {HashAlgorithm::sha1, HashAlgorithm::crc32})
        if (!algorithms.contains(needed))
            algorithms << needed;
    return algorithms;
}

void VerificationDigests::keepSelected(HashRecord& record, const QList<HashAlgorithm>& selected) {
    const QList<HashAlgorithm> keep = normalized(selected);
    for (HashTrack& track : record.tracks)
        track.digests.removeIf([&keep](const auto& digest) { return !keep.contains(digest.key()); });
}
