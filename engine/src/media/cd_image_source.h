#pragma once

#include "cd/cd_toc.h"
#include "media/cd_layout.h"
#include "media/media_source.h"
#include "media/track_file.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tessaly {

class CueSheet;
class GdiSheet;
class JobControl;

// A CD or GD-ROM laid out from its sheet exactly as the reference tool lays it out (see CdLayout): frame counts
// from the INDEX 00 positions and file sizes, stored pregaps (INDEX 00 .. 01) inside their track, PREGAP/POSTGAP
// as metadata only, audio byte-swapped to big-endian, every track padded to four frames. The CHD's tracks are
// numbered from 1 whatever the sheet's first number.
class CdImageSource : public MediaSource {
public:
    // Track files are opened with `open` and checked (missing, too short) here. `job` receives warnings (e.g. a
    // file that does not hold whole sectors).
    static std::unique_ptr<CdImageSource> fromCue(const CueSheet& sheet, JobControl& job,
                                                  const TrackFileOpener& open = TrackFile::open);
    static std::unique_ptr<CdImageSource> fromGdi(const GdiSheet& sheet, JobControl& job,
                                                  const TrackFileOpener& open = TrackFile::open);
    // A disc laid out by another reader (TOC, Nero): `files` are the files the layout's extents name.
    static std::unique_ptr<CdImageSource> fromLayout(std::vector<std::unique_ptr<TrackFile>> files, CdLayout layout,
                                                     JobControl& job);

    MediaKind kind() const override { return _toc.isGdrom() ? MediaKind::GdRom : MediaKind::Cd; }
    uint64_t logicalBytes() const override { return _toc.totalChdFrames() * CdToc::frameBytes; }
    uint32_t unitBytes() const override { return CdToc::frameBytes; }
    uint32_t defaultHunkBytes() const override { return 8 * CdToc::frameBytes; }
    const std::vector<MetadataEntry>& metadata() const override { return _metadata; }
    void read(uint64_t offset, std::span<uint8_t> out) override;
    const CdToc* toc() const override { return &_toc; }

private:
    CdImageSource() = default;
    void _finish(CdLayout layout, bool gdrom, JobControl& job);
    void _readFrames(uint64_t frame, uint32_t count, uint8_t* out);

    CdToc _toc;
    std::vector<std::vector<CdLayout::Extent>> _extents; // per track
    std::vector<std::unique_ptr<TrackFile>> _files;
    std::vector<MetadataEntry> _metadata;
    std::vector<uint8_t> _buffer;
};

} // namespace tessaly
