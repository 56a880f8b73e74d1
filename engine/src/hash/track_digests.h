#pragma once

#include "cd/cd_toc.h"
#include "container/chd_info.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tessaly {

class CdTrackSplitter;
class Sha1Hasher;

// The SHA-1 of each track's data, from a CHD's logical data fed in order: for a CD or GD-ROM each track's file
// bytes as a split extract writes them, for other media the whole data. The same digests a hash reports.
class TrackDigests {
public:
    // `toc`: the track list of CD and GD-ROM media, else null.
    explicit TrackDigests(const CdToc* toc);
    ~TrackDigests();
    TrackDigests(const TrackDigests&) = delete;
    TrackDigests& operator=(const TrackDigests&) = delete;

    void feed(std::span<const uint8_t> bytes);
    // One digest per track (one for media without tracks); call once, after the last feed.
    std::vector<Sha1Digest> finish();

private:
    std::optional<CdToc> _toc;
    std::vector<std::unique_ptr<Sha1Hasher>> _hashers;
    std::unique_ptr<CdTrackSplitter> _splitter;
};

} // namespace tessaly
