#pragma once

#include "cd/cd_toc.h"
#include "media/media_kind.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tessaly {

class ChdReader;

// What an opened CHD holds, from its metadata: a CD or GD-ROM (with its track list), a DVD, a hard disk
// (with its geometry) or raw data.
class ChdMedia {
public:
    struct Geometry {
        uint32_t cylinders = 0;
        uint32_t heads = 0;
        uint32_t sectors = 0;
        uint32_t bytesPerSector = 0;
    };

    // A laserdisc's video frames and their audio, one frame per hunk, as its AVAV entry says.
    struct AudioVideo {
        uint32_t frames = 0;
        uint32_t microFps = 0; // frames per second × 1,000,000
        uint32_t width = 0;
        uint32_t height = 0;
        bool interlaced = false;
        uint32_t channels = 0;
        uint32_t sampleRate = 0;
    };

    // Throws Error(Corrupt) when the track metadata is unusable or does not fit the image.
    static ChdMedia classify(const ChdReader& reader);

    MediaKind kind() const { return _kind; }
    const std::optional<CdToc>& toc() const { return _toc; }
    const std::optional<Geometry>& geometry() const { return _geometry; }
    // Set for an A/V CHD whose AVAV entry reads.
    const std::optional<AudioVideo>& audioVideo() const { return _audioVideo; }
    // Throws Error(Unsupported) for an A/V CHD, which holds no disc or disk image: for the operations that read
    // its data as one.
    void requireImage() const;

private:
    MediaKind _kind = MediaKind::Raw;
    std::optional<CdToc> _toc;
    std::optional<Geometry> _geometry;
    std::optional<AudioVideo> _audioVideo;
};

} // namespace tessaly
