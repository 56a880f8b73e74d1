/*
 * Serves the subchannel of a whole disc as one file, with Subchannel::bytes for each sector of the
 * disc map. read makes each sector's record when it is asked for, from the CHD's frame where the
 * track has raw subchannel and otherwise without one, from the generator. _frame links the two
 * numberings, the map's sectors and the CHD's frames, for both read and source.
 */
#include "mount/subchannel_view.h"

#include "cd/subchannel.h"
#include "cd/subcode_splitter.h"
#include "mount/cached_chd.h"

#include <algorithm>
#include <cstring>

namespace tessaly {

SubchannelView::SubchannelView(std::string name, const CachedChd& chd)
    : FileView(std::move(name)), _chd(chd), _toc(*chd.media().toc()), _generator(_toc) {}

uint64_t SubchannelView::size() const {
    return _generator.map().sectorCount() * Subchannel::bytes;
}

std::pair<size_t, size_t> SubchannelView::tracks() const {
    return {0, _toc.tracks().size()};
}

// The distance into the track is the same in both numberings, only the starts differ. If a track
// starts at sector 1000 and at CHD frame 1004, sector 1005 is frame 1009.
uint64_t SubchannelView::_frame(uint64_t sector) const {
    const CdDiscMap& map = _generator.map();
    const size_t track = map.trackOfSector(sector);
    return _toc.chdFrameStart(track) + (sector - map.tracks()[track].firstSector);
}

void SubchannelView::read(uint64_t offset, std::span<uint8_t> out) const {
    CachedChd::Cursor cursor(_chd);
    uint8_t scratch[CdToc::frameBytes];
    uint8_t bytes[Subchannel::bytes];
    for (size_t done = 0; done < out.size();) {
        const uint64_t sector = (offset + done) / Subchannel::bytes;
        const size_t within = size_t((offset + done) % Subchannel::bytes);
        const CdTrack& track = _toc.tracks()[_generator.map().trackOfSector(sector)];
        const uint8_t* frame = track.subcode == CdSubcodeType::RwRaw
                                   ? cursor.bytes(_frame(sector) * CdToc::frameBytes, CdToc::frameBytes, scratch)
                                   : nullptr;
        // The record is always made whole, then only the part asked for is copied, as a read may
        // start or end inside one.
        SubcodeSplitter::sectorBytes(track, _generator, sector, frame, bytes);
        const size_t n = std::min(out.size() - done, Subchannel::bytes - within);
        std::memcpy(out.data() + done, bytes + within, n);
        done += n;
    }
}

// Covers whole frames, since a record lies inside its frame; the + 1 makes the end exclusive. An
// empty range has no last sector to look up.
std::optional<std::pair<uint64_t, uint64_t>> SubchannelView::source(uint64_t offset, uint64_t size) const {
    if (size == 0)
        return std::nullopt;
    return std::make_pair(_frame(offset / Subchannel::bytes) * CdToc::frameBytes,
                          (_frame((offset + size - 1) / Subchannel::bytes) + 1) * CdToc::frameBytes);
}

} // namespace tessaly
