#pragma once

#include "cd/cd_track.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaly {

// The track list of a CD or GD-ROM CHD and where each track's frames lie in the CHD's logical data.
// Built from track metadata (reading) or from a sheet (creating); formats the metadata text on creation.
class CdToc {
public:
    static constexpr uint32_t frameBytes = 2448;
    static constexpr uint32_t sectorBytes = 2352;
    static constexpr int maxTracks = 99;

    // Looks up metadata entry `index` of `tag`; nullopt when there is none.
    using MetadataLookup = std::function<std::optional<std::vector<uint8_t>>(uint32_t tag, uint32_t index)>;

    CdToc() = default;
    CdToc(std::vector<CdTrack> tracks, bool gdrom);

    // Reads CHTR/CHT2/CHGT/CHGD text entries, else the binary CHCD entry; nullopt when there is no track
    // metadata. Throws Error for track metadata that cannot describe a disc.
    static std::optional<CdToc> fromMetadata(const MetadataLookup& lookup);

    const std::vector<CdTrack>& tracks() const { return _tracks; }
    bool isGdrom() const { return _gdrom; }
    // Legacy GD-ROM files (CHGT) hold audio little-endian; every other CHD holds it big-endian.
    bool audioLittleEndian() const { return _audioLittleEndian; }

    // Frame of the CHD's logical data where the track's first stored frame lies.
    uint64_t chdFrameStart(size_t trackIndex) const { return _chdStarts.at(trackIndex); }
    // Frames of all tracks including the alignment padding of each.
    uint64_t totalChdFrames() const { return _totalChdFrames; }
    static uint32_t paddingFrames(uint32_t frames) { return (4 - frames % 4) % 4; }

    // The metadata tag the tracks are written with (CHT2, or CHGD for a GD-ROM).
    uint32_t metadataTag() const;
    // One text per track, without the terminating NUL that the stored entry carries.
    std::vector<std::string> metadataTexts() const;
    static std::string metadataText(const CdTrack& track, bool gdrom);

private:
    void _layOut();

    std::vector<CdTrack> _tracks;
    bool _gdrom = false;
    bool _audioLittleEndian = false;
    std::vector<uint64_t> _chdStarts;
    uint64_t _totalChdFrames = 0;
};

} // namespace tessaly
