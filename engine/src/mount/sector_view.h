#pragma once

#include "mount/file_view.h"

#include <memory>
#include <vector>

namespace tessaly {

class CachedChd;

// A file made sector by sector from a CD's frames: a track file as Extract writes it, or the user data of a
// MODE1 track as an ISO image.
class SectorView : public FileView {
public:
    // Runs of consecutive frames, each giving `bytes` from `offset` within the frame, swapped in pairs when `swap`.
    struct Run {
        uint64_t firstFrame = 0; // in the CHD's logical data
        uint64_t sectors = 0;
        uint32_t offset = 0;
        uint32_t bytes = 0;
        bool swap = false;
    };

    SectorView(std::string name, const CachedChd& chd, std::vector<Run> runs, std::pair<size_t, size_t> tracks);

    // Tracks [first, end) of a disc CHD as their track file holds them.
    static std::unique_ptr<SectorView> trackFile(std::string name, const CachedChd& chd, size_t first, size_t end);
    // Whether the disc's first track holds 2,048-byte MODE1 user data (an ISO 9660 volume, on a PC disc).
    static bool hasUserData(const CachedChd& chd);
    // That user data from INDEX 01 on, an ISO image of the track.
    static std::unique_ptr<SectorView> userData(std::string name, const CachedChd& chd);

    uint64_t size() const override { return _starts.back(); }
    void read(uint64_t offset, std::span<uint8_t> out) const override;
    std::optional<std::pair<uint64_t, uint64_t>> source(uint64_t offset, uint64_t size) const override;
    std::pair<size_t, size_t> tracks() const override { return _tracks; }

private:
    struct Place {
        size_t run = 0;
        uint64_t sector = 0;
        uint32_t within = 0;
    };
    Place _locate(uint64_t offset) const;

    const CachedChd& _chd;
    std::vector<Run> _runs;
    std::vector<uint64_t> _starts; // file offset of each run, then the size
    std::pair<size_t, size_t> _tracks;
};

} // namespace tessaly
