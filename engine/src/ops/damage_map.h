#pragma once

#include "media/media_kind.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace tessaly {

class CdToc;
class ChdReader;

// Where the hunks of a CHD that fail their checks lie: per track, the damaged ranges, MSF times within the track
// for a CD or GD-ROM (from its first stored frame, the end being where intact data resumes), byte ranges of the
// image otherwise. A data SHA-1 that fails while every hunk passes its own check cannot be placed: then no track
// is known to be intact, though each track's bytes are still what the file holds.
class DamageMap {
public:
    // Ranges a track lists in the record; the rest are only counted.
    static constexpr size_t maxRanges = 100;

    // `toc` null: one track of `imageType` ("DVD", "HDD", "RAW") covering the logical bytes. `toc` must outlive
    // this object.
    DamageMap(uint32_t hunkBytes, uint32_t hunkCount, uint64_t logicalBytes, const CdToc* toc, std::string imageType);
    // The same for the CHD `reader` reads, which must outlive this object: a failing hunk whose data comes from
    // a parent is said to lie there.
    DamageMap(const ChdReader& reader, const CdToc* toc, std::string imageType);

    // The type a whole-image medium's one track is named with: "DVD", "HDD" or "RAW".
    static const char* wholeImageType(MediaKind kind);

    // Each hunk in order, as read.
    void add(uint32_t hunk, bool intact);
    // After the read, when the data did not match its SHA-1.
    void setSha1Failed() { _sha1Failed = true; }

    bool damaged() const { return _failedHunks > 0 || _sha1Failed; }
    // Whether failed hunks tell where the damage lies.
    bool placed() const { return _failedHunks > 0; }
    // False when a damaged hunk touches the track's bytes (or the damage cannot be placed).
    bool trackIntact(size_t track) const;
    size_t trackCount() const;
    int trackNumber(size_t track) const;
    // "The CHD is damaged: N of M hunks fail their checks" (without the file's name), and how many of them lie in
    // the parent.
    std::string error() const;
    // "Track N (TYPE): damaged at <ranges>" naming the track's damaged ranges as record() lines do; empty when the
    // failed hunks touch none of its bytes.
    std::string trackLine(size_t track) const;
    // {hunks, total_hunks, placed, tracks: [{track, type, intact, ranges: [{start, end, hunks}], more_ranges?}],
    //  lines}.
    nlohmann::json record() const;

private:
    struct Range {
        uint64_t start = 0; // frames within the track for a CD, image bytes otherwise
        uint64_t end = 0;
        uint64_t hunks = 0;
    };
    // The damaged ranges of one track, from the runs of failed hunks.
    std::vector<Range> _ranges(size_t track) const;
    std::string _position(uint64_t value) const;
    std::string _type(size_t track) const;

    uint32_t _hunkBytes;
    uint32_t _hunkCount;
    uint64_t _logicalBytes;
    const CdToc* _toc;
    std::string _imageType;
    std::vector<std::pair<uint32_t, uint32_t>> _runs; // [first, end) of failed hunks
    uint32_t _failedHunks = 0;
    const ChdReader* _reader = nullptr;
    uint32_t _failedInParent = 0;
    bool _sha1Failed = false;
};

} // namespace tessaly
