/*
 * Collects the hunks that failed during a read and turns them into damaged ranges per track, as
 * error text, as lines and as a JSON record. `add` condenses the failures into runs of
 * neighbouring hunks, and `_ranges` later cuts those runs to a track's bounds. The texts and the
 * record are computed from the runs when asked for, so they are complete only after the whole read
 * has been fed in and a failed SHA-1 has been reported. With a table of contents positions are
 * frames within a track; without one they are bytes of the image.
 */
#include "ops/damage_map.h"

#include "cd/cd_toc.h"
#include "container/chd_reader.h"
#include "ops/summary_lines.h"

#include <algorithm>
#include <cstdio>

namespace tessaly {

namespace {

constexpr uint64_t framesPerSecond = 75;
// Ranges a line names before it only counts the rest.
constexpr size_t rangesPerLine = 8;

std::string plural(uint64_t count, const char* one, const char* many) {
    return SummaryLines::grouped(count) + " " + (count == 1 ? one : many);
}

} // namespace

DamageMap::DamageMap(uint32_t hunkBytes, uint32_t hunkCount, uint64_t logicalBytes, const CdToc* toc,
                     std::string imageType)
    : _hunkBytes(hunkBytes), _hunkCount(hunkCount), _logicalBytes(logicalBytes), _toc(toc),
      _imageType(std::move(imageType)) {}

const char* DamageMap::wholeImageType(MediaKind kind) {
    switch (kind) {
    case MediaKind::Dvd:
        return "DVD";
    case MediaKind::HardDisk:
        return "HDD";
    default:
        return "RAW";
    }
}

// Only this constructor sets `_reader`, so a map built from plain numbers never attributes a
// failure to a parent.
DamageMap::DamageMap(const ChdReader& reader, const CdToc* toc, std::string imageType)
    : DamageMap(reader.info().hunkBytes, reader.info().hunkCount, reader.info().logicalBytes, toc,
                std::move(imageType)) {
    _reader = &reader;
}

void DamageMap::add(uint32_t hunk, bool intact) {
    if (intact)
        return;
    ++_failedHunks;
    if (_reader && _reader->hunkInParent(hunk))
        ++_failedInParent;
    // Only the last run can grow, which is why hunks must come in order: failures at 5, 6 and 9
    // give the runs [5, 7) and [9, 10).
    if (!_runs.empty() && _runs.back().second == hunk)
        _runs.back().second = hunk + 1;
    else
        _runs.emplace_back(hunk, hunk + 1);
}

size_t DamageMap::trackCount() const {
    return _toc ? _toc->tracks().size() : 1;
}

int DamageMap::trackNumber(size_t track) const {
    // `track` is an index from 0, while the returned number is the one the table of contents
    // gives. An index out of range throws here.
    return _toc ? _toc->tracks().at(track).number : 1;
}

// Cuts the failed runs down to one track. With 8-frame hunks, the failed run [2, 3) covers image
// frames 16 to 24; a track whose own frames start at image frame 20 and go past 24 gets the range
// 0 to 4 with one hunk.
std::vector<DamageMap::Range> DamageMap::_ranges(size_t track) const {
    std::vector<Range> ranges;
    const auto append = [&ranges](Range range) {
        // Ranges that touch or overlap become one. Separate runs can meet in the same frame once
        // their ends are rounded to whole frames.
        if (!ranges.empty() && ranges.back().end >= range.start) {
            ranges.back().end = std::max(ranges.back().end, range.end);
            ranges.back().hunks += range.hunks;
        } else {
            ranges.push_back(range);
        }
    };
    for (const auto& [first, end] : _runs) {
        const uint64_t from = uint64_t(first) * _hunkBytes;
        // The last hunk may reach past the logical bytes; what lies beyond them is not image data.
        const uint64_t to = std::min(uint64_t(end) * _hunkBytes, _logicalBytes);
        if (!_toc) {
            if (from < to)
                append({from, to, end - first});
            continue;
        }
        // The track's own frames, without alignment or GD-ROM pad frames, in the image's frames.
        const uint64_t trackStart = _toc->chdFrameStart(track);
        const uint64_t trackEnd = trackStart + _toc->tracks()[track].fileFrames();
        // The start is rounded down and the end up, so a frame that is damaged only in part counts
        // as damaged.
        const uint64_t a = std::max(trackStart, from / CdToc::frameBytes);
        const uint64_t b = std::min(trackEnd, (to + CdToc::frameBytes - 1) / CdToc::frameBytes);
        if (a >= b)
            continue;
        // Counted anew from the clipped frames, as a run may go on into neighbouring tracks. The
        // -1 keeps an end that falls exactly on a hunk boundary from counting the next hunk.
        const uint64_t hunks = (b * CdToc::frameBytes - 1) / _hunkBytes - a * CdToc::frameBytes / _hunkBytes + 1;
        append({a - trackStart, b - trackStart, hunks});
    }
    return ranges;
}

bool DamageMap::trackIntact(size_t track) const {
    // A SHA-1 failure denies every track, even when the failed hunks are known and lie elsewhere.
    return !_sha1Failed && _ranges(track).empty();
}

std::string DamageMap::_position(uint64_t value) const {
    if (!_toc)
        return SummaryLines::grouped(value);
    // Minutes, seconds and frames: 10,000 frames give 02:13:25, as 2 * 4,500 + 13 * 75 + 25 =
    // 10,000.
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned(value / (framesPerSecond * 60)),
                  unsigned(value / framesPerSecond % 60), unsigned(value % framesPerSecond));
    return text;
}

std::string DamageMap::error() const {
    // Zero failed hunks are taken to mean a SHA-1 failure, so ask damaged() before using this
    // text.
    if (_failedHunks == 0)
        return "The CHD is damaged: its data does not match its SHA-1, though every hunk passes its own check";
    std::string text = "The CHD is damaged: " + SummaryLines::grouped(_failedHunks) + " of " +
                       SummaryLines::grouped(_hunkCount) + " hunks fail their checks";
    // A count above zero implies that `_reader` is set, since `add` raises it only through the
    // reader.
    if (_failedInParent > 0)
        text += " (" + (_failedInParent == _failedHunks ? std::string("all") : SummaryLines::grouped(_failedInParent)) +
                " of them read from its parent CHD " + _reader->parent()->path().filename().string() +
                ", which is damaged)";
    return text;
}

std::string DamageMap::_type(size_t track) const {
    return _toc ? CdTrack::cueName(_toc->tracks()[track].type) : _imageType;
}

std::string DamageMap::trackLine(size_t track) const {
    const std::vector<Range> ranges = _failedHunks > 0 ? _ranges(track) : std::vector<Range>{};
    if (ranges.empty())
        return {};
    std::string line =
        "Track " + std::to_string(trackNumber(track)) + " (" + _type(track) + "): damaged at " + (_toc ? "" : "bytes ");
    for (size_t r = 0; r < ranges.size() && r < rangesPerLine; ++r)
        line += std::string(r ? ", " : "") + _position(ranges[r].start) + "\u2013" + _position(ranges[r].end) + " (" +
                plural(ranges[r].hunks, "hunk", "hunks") + ")";
    // Ten ranges give eight positions followed by "and 2 more ranges".
    if (ranges.size() > rangesPerLine)
        line += " and " + plural(ranges.size() - rangesPerLine, "more range", "more ranges");
    return line;
}

nlohmann::json DamageMap::record() const {
    nlohmann::json tracks = nlohmann::json::array();
    nlohmann::json lines = nlohmann::json::array();
    std::vector<int> intact;
    // Sums hunks over all tracks, including ranges too many to be listed; it stays 0 when the
    // failed hunks touch no track's own frames.
    uint64_t inTracks = 0;
    for (size_t i = 0; i < trackCount(); ++i) {
        const std::vector<Range> ranges = _failedHunks > 0 ? _ranges(i) : std::vector<Range>{};
        nlohmann::json entry = {{"track", trackNumber(i)}, {"type", _type(i)}, {"intact", trackIntact(i)}};
        nlohmann::json listed = nlohmann::json::array();
        for (size_t r = 0; r < ranges.size(); ++r) {
            const Range& range = ranges[r];
            inTracks += range.hunks;
            if (r < maxRanges)
                listed.push_back(
                    {{"start", _toc ? nlohmann::json(_position(range.start)) : nlohmann::json(range.start)},
                     {"end", _toc ? nlohmann::json(_position(range.end)) : nlohmann::json(range.end)},
                     {"hunks", range.hunks}});
        }
        entry["ranges"] = listed;
        // With 250 ranges the record lists 100 and sets `more_ranges` to 150.
        if (ranges.size() > maxRanges)
            entry["more_ranges"] = ranges.size() - maxRanges;
        tracks.push_back(entry);
        // A track without ranges is still not listed as intact when the SHA-1 failed.
        if (!ranges.empty())
            lines.push_back(trackLine(i));
        else if (trackIntact(i))
            intact.push_back(trackNumber(i));
    }
    if (_failedHunks == 0 && _sha1Failed) {
        lines.push_back("The data does not match its SHA-1, though every hunk passes its own check: the damage "
                        "cannot be placed, so no track is known to be intact. A disc database can tell the right "
                        "tracks by their digests.");
    } else if (_toc) {
        // Hunks that hold only alignment or pad frames damage no track; a hunk astride two tracks counts in both.
        if (_runs.size() > 0 && inTracks == 0)
            lines.push_back("The damaged hunks hold no track's data");
        // Joins the numbers as prose: 1, 2 and 5 become "1, 2 and 5".
        std::string list;
        for (size_t i = 0; i < intact.size(); ++i)
            list += (i == 0 ? "" : i + 1 == intact.size() ? " and " : ", ") + std::to_string(intact[i]);
        lines.push_back(intact.empty()       ? std::string("No track is intact")
                        : intact.size() == 1 ? "Intact: track " + list
                                             : "Intact: tracks " + list);
    }
    return {{"hunks", _failedHunks},
            {"total_hunks", _hunkCount},
            {"placed", placed()},
            {"tracks", tracks},
            {"lines", lines}};
}

} // namespace tessaly
