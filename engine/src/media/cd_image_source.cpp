/*
 * Serves the frames of a CD or GD-ROM from its track files. The three factories gather open files
 * and a CdLayout and pass the layout to _finish, which settles track numbers, CdToc and metadata
 * before the source is returned. After that, read cuts a byte range into frames, and _readFrames
 * maps a frame to its track, then to an extent, then to bytes of a file. Tracks and _extents are
 * matched by index, and extents name files by index, so these orders must not change.
 */
#include "media/cd_image_source.h"

#include "sheets/cue_sheet.h"
#include "sheets/gdi_sheet.h"
#include "util/error.h"
#include "util/job_control.h"

#include "tessaly_ffi.h"

#include <algorithm>
#include <cstring>

namespace tessaly {

// Files are opened in sheet order because the extents name a file by its position in that order.
// Sizes come from the opened files, so the layout counts the bytes that reads will see.
std::unique_ptr<CdImageSource> CdImageSource::fromCue(const CueSheet& sheet, JobControl& job,
                                                      const TrackFileOpener& open) {
    std::unique_ptr<CdImageSource> source(new CdImageSource());
    std::vector<uint64_t> sizes;
    for (const CueSheet::File& file : sheet.files()) {
        source->_files.push_back(open(file.path, file.name, file.type == CueSheet::FileType::Wave));
        sizes.push_back(source->_files.back()->size());
    }
    CdLayout layout =
        sheet.isGdrom() ? CdLayout::fromGdromCue(sheet, sizes, job) : CdLayout::fromCue(sheet, sizes, job);
    source->_finish(std::move(layout), sheet.isGdrom(), job);
    return source;
}

std::unique_ptr<CdImageSource> CdImageSource::fromGdi(const GdiSheet& sheet, JobControl& job,
                                                      const TrackFileOpener& open) {
    std::unique_ptr<CdImageSource> source(new CdImageSource());
    CdLayout layout;
    uint64_t previousEnd = 0;
    for (const GdiSheet::Track& gdi : sheet.tracks()) {
        source->_files.push_back(open(gdi.path, gdi.name, false));
        CdTrack track;
        track.number = gdi.number;
        track.type = gdi.audio                ? CdTrackType::Audio
                     : gdi.sectorSize == 2048 ? CdTrackType::Mode1
                                              : CdTrackType::Mode1Raw;
        track.frames = CdLayout::wholeFrames(source->_files.back()->size(), gdi.sectorSize, gdi.name, job);
        if (track.frames == 0)
            throw Error(ErrorCode::InvalidArgument,
                        "line " + std::to_string(gdi.line) + ": track file \"" + gdi.name + "\" holds no sectors");
        if (!layout.tracks.empty()) {
            // The gap up to this track's LBA becomes zero pad frames at the end of the previous track.
            if (gdi.lba < previousEnd)
                throw Error(ErrorCode::InvalidArgument, "line " + std::to_string(gdi.line) + ": track " +
                                                            std::to_string(gdi.number) +
                                                            " starts inside the previous track");
            // With track 1 at LBA 0 holding 600 frames and track 2 at LBA 756, the gap is 156:
            // track 1 grows to 756 frames, 156 of them pad. Its extent keeps 600 frames, which is
            // why the pad reads as zeros.
            const uint32_t gap = static_cast<uint32_t>(gdi.lba - previousEnd);
            layout.tracks.back().frames += gap;
            layout.tracks.back().pad += gap;
        }
        // track.frames is still the file's own count here; widening first keeps the sum from
        // wrapping at 32 bits.
        previousEnd = uint64_t(gdi.lba) + track.frames;
        layout.extents.push_back({{source->_files.size() - 1, 0, track.frames, gdi.sectorSize, gdi.audio}});
        layout.tracks.push_back(track);
    }
    source->_finish(std::move(layout), true, job);
    return source;
}

// `files` must be in the order the extents count them: an index beyond the list makes the at() in
// _readFrames throw. The disc is laid out as a CD, not a GD-ROM.
std::unique_ptr<CdImageSource> CdImageSource::fromLayout(std::vector<std::unique_ptr<TrackFile>> files, CdLayout layout,
                                                         JobControl& job) {
    std::unique_ptr<CdImageSource> source(new CdImageSource());
    source->_files = std::move(files);
    source->_finish(std::move(layout), false, job);
    return source;
}

void CdImageSource::_finish(CdLayout layout, bool gdrom, JobControl& job) {
    // Comes first because front() and back() below need a track, and _readFrames relies on having
    // one too.
    if (layout.tracks.empty())
        throw Error(ErrorCode::InvalidArgument, "the sheet lists no tracks");
    // Readers expect tracks 1..n: a sheet cut from a larger disc (tracks 4 and 5, say) is renumbered.
    const int first = layout.tracks.front().number;
    if (first != 1) {
        job.log(TESSALY_LOG_INFO, "The sheet's tracks " + std::to_string(first) + " to " +
                                      std::to_string(layout.tracks.back().number) + " become tracks 1 to " +
                                      std::to_string(layout.tracks.size()) + " of the CHD");
        for (size_t i = 0; i < layout.tracks.size(); ++i)
            layout.tracks[i].number = static_cast<int>(i + 1);
    }
    _extents = std::move(layout.extents);
    _toc = CdToc(std::move(layout.tracks), gdrom);
    for (const std::string& text : _toc.metadataTexts())
        _metadata.push_back(MetadataEntry::fromText(_toc.metadataTag(), text));
}

// Splits the range at frame boundaries. A read that starts 100 bytes into a frame and runs 66
// frames and 10 bytes past that frame's end takes four steps: the rest of the first frame, 64
// frames, 2 frames, then 10 bytes.
void CdImageSource::read(uint64_t offset, std::span<uint8_t> out) {
    constexpr uint32_t frameBytes = CdToc::frameBytes;
    uint8_t* dest = out.data();
    uint64_t remaining = out.size();
    while (remaining > 0) {
        const uint64_t frame = offset / frameBytes;
        const uint32_t within = static_cast<uint32_t>(offset % frameBytes);
        if (within == 0 && remaining >= frameBytes) {
            // The cap of 64 frames bounds how large _buffer grows on a long read.
            const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(remaining / frameBytes, 64));
            _readFrames(frame, count, dest);
            dest += uint64_t(count) * frameBytes;
            offset += uint64_t(count) * frameBytes;
            remaining -= uint64_t(count) * frameBytes;
            continue;
        }
        // _readFrames writes whole frames, so a partial one is built on the side and the wanted
        // piece copied out.
        uint8_t one[frameBytes];
        _readFrames(frame, 1, one);
        const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(remaining, frameBytes - within));
        std::memcpy(dest, one + within, take);
        dest += take;
        offset += take;
        remaining -= take;
    }
}

void CdImageSource::_readFrames(uint64_t frame, uint32_t count, uint8_t* out) {
    constexpr uint32_t frameBytes = CdToc::frameBytes;
    // Zeroing first lets the code below skip whatever has no source: pad and alignment frames, the
    // part of a frame after its sector data, and frames past the end.
    std::memset(out, 0, uint64_t(count) * frameBytes);
    const auto& tracks = _toc.tracks();
    while (count > 0) {
        // The track holding `frame`: the last one starting at or before it.
        size_t index = 0;
        while (index + 1 < tracks.size() && _toc.chdFrameStart(index + 1) <= frame)
            ++index;
        const uint64_t start = _toc.chdFrameStart(index);
        // Ending at the next track's start, not after this track's own frames, counts the
        // alignment frames in between as part of this track.
        const uint64_t end = index + 1 < tracks.size() ? _toc.chdFrameStart(index + 1) : _toc.totalChdFrames();
        if (frame < start || frame >= end)
            return; // past the end: zeros
        const uint32_t inTrack = static_cast<uint32_t>(std::min<uint64_t>(count, end - frame));
        uint64_t relative = frame - start;
        uint32_t done = 0;
        for (const CdLayout::Extent& extent : _extents[index]) {
            if (done == inTrack)
                break;
            // With extents of 100 and 50 frames, frame 120 of the track passes the first, leaving
            // relative at 20 in the second.
            if (relative >= extent.frames) {
                relative -= extent.frames;
                continue;
            }
            const uint32_t fromFile =
                static_cast<uint32_t>(std::min<uint64_t>(inTrack - done, extent.frames - relative));
            // A file's sector may be larger than the data the track type keeps; the surplus is
            // read but not copied.
            const uint32_t copy = std::min(extent.sectorBytes, tracks[index].dataSize());
            _buffer.resize(uint64_t(fromFile) * extent.sectorBytes);
            _files.at(extent.file)->read(extent.byteOffset + relative * extent.sectorBytes, _buffer);
            for (uint32_t i = 0; i < fromFile; ++i) {
                uint8_t* dest = out + uint64_t(done + i) * frameBytes;
                std::memcpy(dest, _buffer.data() + uint64_t(i) * extent.sectorBytes, copy);
                if (extent.swap)
                    for (uint32_t b = 0; b + 1 < copy; b += 2)
                        std::swap(dest[b], dest[b + 1]);
            }
            done += fromFile;
            relative = 0;
        }
        // Advances by inTrack and not by done: frames that no extent covered are already zero.
        out += uint64_t(inTrack) * frameBytes;
        frame += inTrack;
        count -= inTrack;
    }
}

} // namespace tessaly
