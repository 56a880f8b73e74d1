#include "media/cd_image_source.h"

#include "sheets/cue_sheet.h"
#include "sheets/gdi_sheet.h"
#include "util/error.h"
#include "util/file_reader.h"
#include "util/job_control.h"

#include "tessaly_ffi.h"

#include <algorithm>
#include <cstring>

namespace tessaly {

namespace {

// The high-density area of a GD-ROM starts here.
constexpr uint32_t gdromHighDensityLba = 45000;

uint64_t fileSize(const std::filesystem::path& path, const std::string& name) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
        throw Error(ErrorCode::Io, "track file \"" + name + "\" is missing");
    if (!std::filesystem::is_regular_file(status))
        throw Error(ErrorCode::Io, "track file \"" + name + "\" is not a regular file");
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        throw Error(ErrorCode::Io, "cannot read track file \"" + name + "\" (" + error.message() + ")");
    return size;
}

std::string trackName(int number) {
    return "track " + std::to_string(number);
}

} // namespace

CdImageSource::~CdImageSource() {
    for (OpenFile& file : _files)
        if (file.handle)
            std::fclose(file.handle);
}

std::unique_ptr<CdImageSource> CdImageSource::fromCue(const CueSheet& sheet, JobControl& job) {
    std::unique_ptr<CdImageSource> source(new CdImageSource());
    std::vector<uint64_t> sizes;
    for (const CueSheet::File& file : sheet.files()) {
        sizes.push_back(fileSize(file.path, file.name));
        source->_files.push_back({file.path, file.name, nullptr});
    }
    const auto& cueTracks = sheet.tracks();
    std::vector<CdTrack> tracks;
    std::vector<Extent> extents;
    for (size_t i = 0; i < cueTracks.size(); ++i) {
        const CueSheet::Track& cue = cueTracks[i];
        const std::string& fileName = sheet.files()[cue.file].name;
        CdTrack track;
        track.number = cue.number;
        track.type = cue.type;
        const uint32_t sectorBytes = track.dataSize();
        const uint32_t start = cue.index0.value_or(cue.index1);
        Extent extent;
        extent.file = cue.file;
        extent.sectorBytes = sectorBytes;
        // A track shares its file with the tracks around it: it starts where the previous one ended, and its
        // length runs to the next track's INDEX 00, or to the end of the file for the last one.
        const bool sharesWithPrevious = i > 0 && cueTracks[i - 1].file == cue.file;
        const bool sharesWithNext = i + 1 < cueTracks.size() && cueTracks[i + 1].file == cue.file;
        if (sharesWithPrevious)
            extent.byteOffset =
                extents.back().byteOffset + uint64_t(extents.back().frames) * extents.back().sectorBytes;
        if (sharesWithNext) {
            const CueSheet::Track& next = cueTracks[i + 1];
            const uint32_t nextStart = next.index0.value_or(next.index1);
            if (nextStart < start)
                throw Error(ErrorCode::InvalidArgument, "line " + std::to_string(next.line) + ": " +
                                                            trackName(next.number) + " starts before " +
                                                            trackName(cue.number));
            extent.frames = nextStart - start;
        } else {
            const uint64_t size = sizes[cue.file];
            if (extent.byteOffset > size)
                throw Error(ErrorCode::InvalidArgument,
                            "track file \"" + fileName + "\" is too short for " + trackName(cue.number));
            const uint64_t rest = size - extent.byteOffset;
            if (rest % sectorBytes != 0)
                job.log(TESSALY_LOG_WARNING, "Track file \"" + fileName + "\" does not end on a " +
                                                 std::to_string(sectorBytes) + "-byte sector; the rest is ignored");
            extent.frames = static_cast<uint32_t>(std::min<uint64_t>(rest / sectorBytes, UINT32_MAX / 2));
        }
        if (extent.byteOffset + uint64_t(extent.frames) * sectorBytes > sizes[cue.file])
            throw Error(ErrorCode::InvalidArgument,
                        "track file \"" + fileName + "\" is too short for " + trackName(cue.number));
        if (extent.frames == 0)
            throw Error(ErrorCode::InvalidArgument,
                        "line " + std::to_string(cue.line) + ": " + trackName(cue.number) + " holds no sectors");
        // The reference tool swaps every track of a MOTOROLA file, and audio (once) whatever the file type.
        extent.swap = track.isAudio() || sheet.files()[cue.file].bigEndian;
        track.frames = extent.frames;
        if (cue.pregap) {
            track.pregap = *cue.pregap;
        } else if (cue.index0 && cue.index1 > *cue.index0) {
            track.pregap = cue.index1 - *cue.index0;
            track.pregapStored = true;
            track.pregapType = track.type;
        }
        track.postgap = cue.postgap;
        tracks.push_back(track);
        extents.push_back(extent);
    }
    for (const Extent& extent : extents)
        source->_extents.push_back({extent});

    if (sheet.isGdrom()) {
        // Redump's GD-ROM sheets keep each track's pregap in its own file. The GD-ROM layout moves it to the
        // end of the previous track: its last 150 frames become zero pad frames, anything before them stays as
        // data. The first high-density track keeps its pregap as ordinary data.
        constexpr uint32_t padFrames = 150;
        const auto firstHigh =
            std::find_if(cueTracks.begin(), cueTracks.end(), [](const CueSheet::Track& t) { return t.highDensity; });
        const size_t high = static_cast<size_t>(firstHigh - cueTracks.begin());
        for (size_t i = 1; i < tracks.size(); ++i) {
            CdTrack& track = tracks[i];
            if (i == high || !track.pregapStored || track.pregap >= track.frames)
                continue;
            const uint32_t moved = track.pregap > padFrames ? track.pregap - padFrames : 0;
            const uint32_t pad = track.pregap - moved;
            Extent& own = source->_extents[i].front();
            CdTrack& previous = tracks[i - 1];
            if (moved > 0) {
                Extent borrowed = own;
                borrowed.frames = moved;
                borrowed.swap = previous.isAudio() || sheet.files()[own.file].bigEndian;
                source->_extents[i - 1].push_back(borrowed);
            }
            own.byteOffset += uint64_t(track.pregap) * own.sectorBytes;
            own.frames -= track.pregap;
            track.frames -= track.pregap;
            previous.frames += moved + pad;
            previous.pad += pad;
        }
        for (CdTrack& track : tracks) {
            track.pregap = 0;
            track.pregapStored = false;
            track.pregapType = CdTrackType::Mode1;
            track.pregapSubcode = CdSubcodeType::None;
            track.postgap = 0;
        }
        if (high > 0 && high < tracks.size()) {
            uint64_t lba = 0;
            for (size_t i = 0; i < high; ++i)
                lba += tracks[i].frames;
            if (lba > gdromHighDensityLba)
                throw Error(ErrorCode::InvalidArgument,
                            "the single-density area is longer than a GD-ROM's (it must end by LBA 45000)");
            tracks[high - 1].frames += static_cast<uint32_t>(gdromHighDensityLba - lba);
            tracks[high - 1].pad += static_cast<uint32_t>(gdromHighDensityLba - lba);
        }
    }
    source->_finish(std::move(tracks), sheet.isGdrom());
    return source;
}

std::unique_ptr<CdImageSource> CdImageSource::fromGdi(const GdiSheet& sheet, JobControl& job) {
    std::unique_ptr<CdImageSource> source(new CdImageSource());
    std::vector<CdTrack> tracks;
    uint64_t previousEnd = 0;
    for (const GdiSheet::Track& gdi : sheet.tracks()) {
        const uint64_t size = fileSize(gdi.path, gdi.name);
        if (size % gdi.sectorSize != 0)
            job.log(TESSALY_LOG_WARNING, "Track file \"" + gdi.name + "\" does not end on a " +
                                             std::to_string(gdi.sectorSize) + "-byte sector; the rest is ignored");
        CdTrack track;
        track.number = gdi.number;
        track.type = gdi.audio                ? CdTrackType::Audio
                     : gdi.sectorSize == 2048 ? CdTrackType::Mode1
                                              : CdTrackType::Mode1Raw;
        track.frames = static_cast<uint32_t>(std::min<uint64_t>(size / gdi.sectorSize, UINT32_MAX / 2));
        if (track.frames == 0)
            throw Error(ErrorCode::InvalidArgument,
                        "line " + std::to_string(gdi.line) + ": track file \"" + gdi.name + "\" holds no sectors");
        if (!tracks.empty()) {
            // The gap up to this track's LBA becomes zero pad frames at the end of the previous track.
            if (gdi.lba < previousEnd)
                throw Error(ErrorCode::InvalidArgument, "line " + std::to_string(gdi.line) + ": " +
                                                            trackName(gdi.number) +
                                                            " starts inside the previous track");
            const uint32_t gap = static_cast<uint32_t>(gdi.lba - previousEnd);
            tracks.back().frames += gap;
            tracks.back().pad += gap;
        }
        previousEnd = uint64_t(gdi.lba) + track.frames;
        source->_files.push_back({gdi.path, gdi.name, nullptr});
        source->_extents.push_back({{source->_files.size() - 1, 0, track.frames, gdi.sectorSize, gdi.audio}});
        tracks.push_back(track);
    }
    source->_finish(std::move(tracks), true);
    return source;
}

void CdImageSource::_finish(std::vector<CdTrack> tracks, bool gdrom) {
    if (tracks.empty())
        throw Error(ErrorCode::InvalidArgument, "the sheet lists no tracks");
    _toc = CdToc(std::move(tracks), gdrom);
    for (const std::string& text : _toc.metadataTexts()) {
        MetadataEntry entry;
        entry.tag = _toc.metadataTag();
        entry.flags = 1;
        entry.data.assign(text.begin(), text.end());
        entry.data.push_back(0);
        _metadata.push_back(std::move(entry));
    }
}

std::FILE* CdImageSource::_open(size_t file) {
    OpenFile& entry = _files.at(file);
    if (!entry.handle) {
        try {
            entry.handle = FileReader::openStream(entry.path);
        } catch (const Error& error) {
            throw Error(ErrorCode::Io, "cannot open track file \"" + entry.name + "\" (" + error.message() + ")");
        }
    }
    return entry.handle;
}

void CdImageSource::read(uint64_t offset, std::span<uint8_t> out) {
    constexpr uint32_t frameBytes = CdToc::frameBytes;
    uint8_t* dest = out.data();
    uint64_t remaining = out.size();
    while (remaining > 0) {
        const uint64_t frame = offset / frameBytes;
        const uint32_t within = static_cast<uint32_t>(offset % frameBytes);
        if (within == 0 && remaining >= frameBytes) {
            const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(remaining / frameBytes, 64));
            _readFrames(frame, count, dest);
            dest += uint64_t(count) * frameBytes;
            offset += uint64_t(count) * frameBytes;
            remaining -= uint64_t(count) * frameBytes;
            continue;
        }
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
    std::memset(out, 0, uint64_t(count) * frameBytes);
    const auto& tracks = _toc.tracks();
    while (count > 0) {
        // The track holding `frame`: the last one starting at or before it.
        size_t index = 0;
        while (index + 1 < tracks.size() && _toc.chdFrameStart(index + 1) <= frame)
            ++index;
        const uint64_t start = _toc.chdFrameStart(index);
        const uint64_t end = index + 1 < tracks.size() ? _toc.chdFrameStart(index + 1) : _toc.totalChdFrames();
        if (frame < start || frame >= end)
            return; // past the end: zeros
        const uint32_t inTrack = static_cast<uint32_t>(std::min<uint64_t>(count, end - frame));
        uint64_t relative = frame - start;
        uint32_t done = 0;
        for (const Extent& extent : _extents[index]) {
            if (done == inTrack)
                break;
            if (relative >= extent.frames) {
                relative -= extent.frames;
                continue;
            }
            const uint32_t fromFile =
                static_cast<uint32_t>(std::min<uint64_t>(inTrack - done, extent.frames - relative));
            const uint32_t copy = std::min(extent.sectorBytes, tracks[index].dataSize());
            std::FILE* file = _open(extent.file);
            _buffer.resize(uint64_t(fromFile) * extent.sectorBytes);
            if (fseeko(file, static_cast<off_t>(extent.byteOffset + relative * extent.sectorBytes), SEEK_SET) != 0 ||
                std::fread(_buffer.data(), 1, _buffer.size(), file) != _buffer.size())
                throw Error(ErrorCode::Io, "cannot read track file \"" + _files[extent.file].name + "\"");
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
        out += uint64_t(inTrack) * frameBytes;
        frame += inTrack;
        count -= inTrack;
    }
}

} // namespace tessaly
