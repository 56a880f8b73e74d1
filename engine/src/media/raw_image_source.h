#pragma once

#include "media/media_source.h"
#include "media/track_file.h"

#include <filesystem>
#include <memory>

namespace tessaly {

// Any file stored as it is, in units of a size the user gives, with no metadata: what the reference tool's
// createraw makes. Read back, such a CHD is "raw" data.
class RawImageSource : public MediaSource {
public:
    // Throws Error when the unit cannot be stored (0, or more than a hunk may hold) or the file cannot be read.
    static std::unique_ptr<RawImageSource> open(const std::filesystem::path& path, uint32_t unitBytes);

    MediaKind kind() const override { return MediaKind::Raw; }
    uint64_t logicalBytes() const override { return _file->size(); }
    uint32_t unitBytes() const override { return _unitBytes; }
    // About 4 KiB of whole units, as for a hard disk.
    uint32_t defaultHunkBytes() const override { return std::max(_unitBytes, 4096 / _unitBytes * _unitBytes); }
    const std::vector<MetadataEntry>& metadata() const override { return _metadata; }
    void read(uint64_t offset, std::span<uint8_t> out) override { _file->readZeroPadded(offset, out); }

private:
    RawImageSource() = default;

    std::unique_ptr<TrackFile> _file;
    uint32_t _unitBytes = 0;
    std::vector<MetadataEntry> _metadata;
};

} // namespace tessaly
