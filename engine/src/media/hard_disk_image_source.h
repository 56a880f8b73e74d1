#pragma once

#include "media/media_source.h"
#include "media/track_file.h"

#include <filesystem>
#include <memory>

namespace tessaly {

// A raw hard-disk image (.img, .hdd, .hd, .ima) as the reference tool's createhd stores it: the geometry found from
// the sector count (padded with zero sectors when no geometry divides it), one GDDD metadata entry, the sector as
// the unit and about 4 KiB hunks.
class HardDiskImageSource : public MediaSource {
public:
    struct Geometry {
        uint32_t cylinders = 0;
        uint32_t heads = 0;
        uint32_t sectors = 0; // per track
    };

    // `sectorBytes` 0 means 512. Throws Error when the image is empty or not made of whole sectors.
    static std::unique_ptr<HardDiskImageSource> open(const std::filesystem::path& path, uint32_t sectorBytes = 0);
    static std::unique_ptr<HardDiskImageSource> open(std::unique_ptr<TrackFile> file, uint32_t sectorBytes = 0);

    // Sectors per track from 63 down, heads from 16 down to 2: the first pair that divides the count wins; with
    // none, one more sector is tried.
    static Geometry geometryFor(uint64_t sectorCount);
    static bool isHardDiskExtension(const std::string& lowerExtension);

    MediaKind kind() const override { return MediaKind::HardDisk; }
    uint64_t logicalBytes() const override { return _logicalBytes; }
    uint32_t unitBytes() const override { return _sectorBytes; }
    uint32_t defaultHunkBytes() const override { return std::max(_sectorBytes, 4096 / _sectorBytes * _sectorBytes); }
    const std::vector<MetadataEntry>& metadata() const override { return _metadata; }
    void read(uint64_t offset, std::span<uint8_t> out) override;
    const Geometry& geometry() const { return _geometry; }

private:
    HardDiskImageSource() = default;

    std::unique_ptr<TrackFile> _file;
    uint32_t _sectorBytes = 512;
    uint64_t _logicalBytes = 0;
    Geometry _geometry;
    std::vector<MetadataEntry> _metadata;
};

} // namespace tessaly
