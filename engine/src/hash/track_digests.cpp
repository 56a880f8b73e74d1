/*
 * Computes one SHA-1 per track of a disc, or a single one over the whole stream when no table of
 * contents is given.
 */
#include "hash/track_digests.h"

#include "cd/cd_track_splitter.h"
#include "util/sha1_hasher.h"

namespace tessaly {

TrackDigests::TrackDigests(const CdToc* toc) {
    if (toc)
        _toc = *toc;
    const size_t count = _toc ? _toc->tracks().size() : 1;
    for (size_t i = 0; i < count; ++i)
        _hashers.push_back(std::make_unique<Sha1Hasher>());
    // The callback holds `this`, so the object must stay at its address while the splitter lives.
    if (_toc)
        _splitter = std::make_unique<CdTrackSplitter>(*_toc, [this](size_t track, std::span<const uint8_t> data) {
            _hashers[track]->update(data.data(), data.size());
        });
}

TrackDigests::~TrackDigests() = default;

void TrackDigests::feed(std::span<const uint8_t> bytes) {
    if (_splitter)
        _splitter->feed(bytes);
    else
        _hashers[0]->update(bytes.data(), bytes.size());
}

std::vector<Sha1Digest> TrackDigests::finish() {
    // Flushed before any hasher is finished, since data delivered later would miss its digest.
    if (_splitter)
        _splitter->flush();
    std::vector<Sha1Digest> digests;
    for (const auto& hasher : _hashers)
        digests.push_back(hasher->finish());
    return digests;
}

} // namespace tessaly
