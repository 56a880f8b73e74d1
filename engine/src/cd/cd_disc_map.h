#pragma once

#include "cd/cd_toc.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tessaly {

// Where a CD's stored sectors lie on the disc. "Disc sectors" count the stored sectors of all tracks in order
// (the position in a single-file image such as CloneCD's .img); an LBA is the disc address, which also counts
// pregaps that are described but not stored. Disc sector 0 is LBA 0.
class CdDiscMap {
public:
    struct Track {
        uint64_t firstSector = 0;
        int64_t firstLba = 0;
        uint32_t sectors = 0;      // stored sectors (GD-ROM pad frames excluded)
        uint32_t storedPregap = 0; // sectors before INDEX 01 among them
    };

    explicit CdDiscMap(const CdToc& toc);

    const std::vector<Track>& tracks() const { return _tracks; }
    uint64_t sectorCount() const { return _sectorCount; }
    // The track holding a disc sector; sectorCount() and beyond give the last track.
    size_t trackOfSector(uint64_t sector) const;
    int64_t lbaOfSector(uint64_t sector) const;
    std::optional<uint64_t> sectorOfLba(int64_t lba) const;

private:
    std::vector<Track> _tracks;
    uint64_t _sectorCount = 0;
};

} // namespace tessaly
