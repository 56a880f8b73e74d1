/*
 * Gives each track a start in two numberings, stored sectors and disc addresses, and converts
 * between them by the distance from a track's start. The constructor fills the list in ascending
 * order, which the binary search in trackOfSector() relies on.
 */
#include "cd/cd_disc_map.h"

#include <algorithm>

namespace tessaly {

CdDiscMap::CdDiscMap(const CdToc& toc) {
    int64_t lba = 0;
    for (size_t i = 0; i < toc.tracks().size(); ++i) {
        const CdTrack& source = toc.tracks()[i];
        Track track;
        track.sectors = source.fileFrames();
        track.storedPregap = source.pregapStored ? std::min(source.pregap, track.sectors) : 0;
        // A pregap that is only described still takes its place on the disc; track 1's lies before LBA 0.
        if (i > 0 && !source.pregapStored)
            lba += source.pregap;
        // If track 1 stores 1000 sectors and track 2 has a described pregap of 150, track 2 starts
        // at disc sector 1000 but at LBA 1150.
        track.firstSector = _sectorCount;
        track.firstLba = lba;
        lba += track.sectors;
        _sectorCount += track.sectors;
        _tracks.push_back(track);
    }
}

size_t CdDiscMap::trackOfSector(uint64_t sector) const {
    // Takes the last track starting at or before the sector, so an empty track yields to the one
    // after it.
    const auto after = std::upper_bound(_tracks.begin(), _tracks.end(), sector,
                                        [](uint64_t value, const Track& track) { return value < track.firstSector; });
    return after == _tracks.begin() ? 0 : static_cast<size_t>(after - _tracks.begin() - 1);
}

int64_t CdDiscMap::lbaOfSector(uint64_t sector) const {
    if (_tracks.empty())
        return static_cast<int64_t>(sector);
    const Track& track = _tracks[trackOfSector(sector)];
    return track.firstLba + static_cast<int64_t>(sector - track.firstSector);
}

std::optional<uint64_t> CdDiscMap::sectorOfLba(int64_t lba) const {
    for (const Track& track : _tracks)
        if (lba >= track.firstLba && lba < track.firstLba + int64_t(track.sectors))
            return track.firstSector + uint64_t(lba - track.firstLba);
    // Addresses in a described pregap or outside the tracks have no stored sector.
    return std::nullopt;
}

} // namespace tessaly
