/*
 * Serves a file whose bytes are picked out of CD frames, without ever building the file as a
 * whole. The two factories describe the file as runs of frames, and the constructor adds up where
 * each run starts in it. read and source both turn a file offset into a run, a sector and a byte
 * through _locate, then into a position in the CHD's logical data.
 */
#include "mount/sector_view.h"

#include "cd/cd_track_splitter.h"
#include "mount/cached_chd.h"

#include <algorithm>

namespace tessaly {

namespace {

// User data of a raw MODE1 sector: after 12 sync and 4 header bytes.
constexpr uint32_t mode1DataOffset = 16;
constexpr uint32_t userDataBytes = 2048;

} // namespace

SectorView::SectorView(std::string name, const CachedChd& chd, std::vector<Run> runs, std::pair<size_t, size_t> tracks)
    : FileView(std::move(name)), _chd(chd), _runs(std::move(runs)), _tracks(tracks) {
    _starts.push_back(0);
    for (const Run& run : _runs)
        _starts.push_back(_starts.back() + run.sectors * run.bytes);
}

// The CHD must have a table of contents, as it is dereferenced unchecked. Each track becomes a run
// of its own, since sector size and byte order may differ between tracks.
std::unique_ptr<SectorView> SectorView::trackFile(std::string name, const CachedChd& chd, size_t first, size_t end) {
    const CdToc& toc = *chd.media().toc();
    std::vector<Run> runs;
    for (size_t i = first; i < end; ++i) {
        const CdTrack& track = toc.tracks()[i];
        runs.push_back(
            {toc.chdFrameStart(i), track.fileFrames(), 0, track.dataSize(), CdTrackSplitter::swapsBytes(toc, track)});
    }
    return std::make_unique<SectorView>(std::move(name), chd, std::move(runs), std::make_pair(first, end));
}

bool SectorView::hasUserData(const CachedChd& chd) {
    const auto& toc = chd.media().toc();
    if (!toc || toc->isGdrom() || toc->tracks().empty())
        return false;
    const CdTrackType type = toc->tracks()[0].type;
    return type == CdTrackType::Mode1 || type == CdTrackType::Mode1Raw;
}

std::unique_ptr<SectorView> SectorView::userData(std::string name, const CachedChd& chd) {
    const CdToc& toc = *chd.media().toc();
    const CdTrack& track = toc.tracks()[0];
    // Sector 16 of an ISO 9660 volume is LBA 16: a stored pregap comes before LBA 0.
    const uint32_t pregap = track.pregapStored ? std::min(track.pregap, track.fileFrames()) : 0;
    // With 150 stored pregap frames in a track of 1000, the run starts 150 frames in and has 850
    // sectors, 1,740,800 bytes. Taking the smaller of the pregap and the track's length above
    // keeps the subtraction from wrapping.
    const Run run{toc.chdFrameStart(0) + pregap, track.fileFrames() - pregap,
                  track.type == CdTrackType::Mode1Raw ? mode1DataOffset : 0, userDataBytes, false};
    return std::make_unique<SectorView>(std::move(name), chd, std::vector<Run>{run}, std::make_pair(0, 1));
}

SectorView::Place SectorView::_locate(uint64_t offset) const {
    // Finds the last run starting at or before the offset; the final entry of _starts is the size,
    // not a run, and is left out. With runs of 10 sectors of 2352 bytes and 5 of 2048, _starts is
    // 0, 23520, 33760: offset 24000 falls in run 1, sector 0, byte 480. Runs without sectors are
    // passed over, as they share their start with the next.
    const size_t run = size_t(std::upper_bound(_starts.begin(), _starts.end() - 1, offset) - _starts.begin() - 1);
    const uint64_t within = offset - _starts[run];
    return {run, within / _runs[run].bytes, uint32_t(within % _runs[run].bytes)};
}

// The range must lie within size(): the loop steps to the next run without checking that there is
// one.
void SectorView::read(uint64_t offset, std::span<uint8_t> out) const {
    if (out.empty())
        return;
    CachedChd::Cursor cursor(_chd);
    uint8_t scratch[CdToc::frameBytes];
    Place at = _locate(offset);
    for (size_t done = 0; done < out.size();) {
        const Run& run = _runs[at.run];
        if (at.sector == run.sectors) {
            at = {at.run + 1, 0, 0};
            continue;
        }
        // Only the first sector can be entered midway, so `within` is 0 from the second on; the
        // last may be cut short by the end of `out`.
        const uint32_t n = uint32_t(std::min<size_t>(out.size() - done, run.bytes - at.within));
        const uint8_t* sector =
            cursor.bytes((run.firstFrame + at.sector) * CdToc::frameBytes + run.offset, run.bytes, scratch);
        CdTrackSplitter::copySector(sector, at.within, n, run.swap, out.data() + done);
        done += n;
        at.within = 0;
        ++at.sector;
    }
}

// Widens the range to the whole sectors it touches, from the first one's bytes to the end of the
// last one's. An empty range has no last byte: at offset 0, offset + size - 1 would wrap around.
std::optional<std::pair<uint64_t, uint64_t>> SectorView::source(uint64_t offset, uint64_t size) const {
    if (size == 0)
        return std::nullopt;
    const Place first = _locate(offset);
    const Place last = _locate(offset + size - 1);
    const Run& a = _runs[first.run];
    const Run& b = _runs[last.run];
    return std::make_pair((a.firstFrame + first.sector) * CdToc::frameBytes + a.offset,
                          (b.firstFrame + last.sector) * CdToc::frameBytes + b.offset + b.bytes);
}

} // namespace tessaly
