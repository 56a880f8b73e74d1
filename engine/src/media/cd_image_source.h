#pragma once

#include "cd/cd_toc.h"
#include "media/media_source.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tessaly {

class CueSheet;
class GdiSheet;
class JobControl;

// A CD or GD-ROM laid out from its sheet exactly as the reference tool lays it out: frame counts from the
// INDEX 00 positions and file sizes, stored pregaps (INDEX 00 .. 01) inside their track, PREGAP/POSTGAP as
// metadata only, audio byte-swapped to big-endian, every track padded to four frames; GD-ROM sheets get the
// pad frames that put the high-density area at LBA 45000.
class CdImageSource : public MediaSource {
public:
    // Track files are checked (missing, too short) here. `job` receives warnings (e.g. a file that does not
    // hold whole sectors).
    static std::unique_ptr<CdImageSource> fromCue(const CueSheet& sheet, JobControl& job);
    static std::unique_ptr<CdImageSource> fromGdi(const GdiSheet& sheet, JobControl& job);
    ~CdImageSource() override;

    MediaKind kind() const override { return _toc.isGdrom() ? MediaKind::GdRom : MediaKind::Cd; }
    uint64_t logicalBytes() const override { return _toc.totalChdFrames() * CdToc::frameBytes; }
    uint32_t unitBytes() const override { return CdToc::frameBytes; }
    uint32_t defaultHunkBytes() const override { return 8 * CdToc::frameBytes; }
    const std::vector<MetadataEntry>& metadata() const override { return _metadata; }
    void read(uint64_t offset, std::span<uint8_t> out) override;
    const CdToc* toc() const override { return &_toc; }

private:
    // A run of a track's stored frames read from a file; frames after a track's extents are zero.
    struct Extent {
        size_t file = 0;
        uint64_t byteOffset = 0;
        uint32_t frames = 0;
        uint32_t sectorBytes = 0;
        bool swap = false;
    };
    struct OpenFile {
        std::filesystem::path path;
        std::string name;
        std::FILE* handle = nullptr;
    };

    CdImageSource() = default;
    void _finish(std::vector<CdTrack> tracks, bool gdrom);
    void _readFrames(uint64_t frame, uint32_t count, uint8_t* out);
    std::FILE* _open(size_t file);

    CdToc _toc;
    std::vector<std::vector<Extent>> _extents; // per track
    std::vector<OpenFile> _files;
    std::vector<MetadataEntry> _metadata;
    std::vector<uint8_t> _buffer;
};

} // namespace tessaly
