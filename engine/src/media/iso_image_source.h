#pragma once

#include "media/media_source.h"
#include "media/track_file.h"

#include <filesystem>
#include <memory>

namespace tessaly {

// A DVD image (.iso): 2,048-byte sectors stored as they are, with the empty "DVD " metadata entry.
class IsoImageSource : public MediaSource {
public:
    static constexpr uint32_t sectorBytes = 2048;

    // Throws Error when the file cannot be read or does not hold whole 2,048-byte sectors.
    static std::unique_ptr<IsoImageSource> open(const std::filesystem::path& path);
    static std::unique_ptr<IsoImageSource> open(std::unique_ptr<TrackFile> file);

    MediaKind kind() const override { return MediaKind::Dvd; }
    uint64_t logicalBytes() const override { return _file->size(); }
    uint32_t unitBytes() const override { return sectorBytes; }
    uint32_t defaultHunkBytes() const override { return 2 * sectorBytes; }
    const std::vector<MetadataEntry>& metadata() const override { return _metadata; }
    void read(uint64_t offset, std::span<uint8_t> out) override;

private:
    IsoImageSource() = default;

    std::unique_ptr<TrackFile> _file;
    std::vector<MetadataEntry> _metadata;
};

} // namespace tessaly
