#include "media/cd_layout.h"

#include "sheets/cue_sheet.h"
#include "util/error.h"

#include <algorithm>
#include <set>

namespace tessaly {

namespace {

// The high-density area of a GD-ROM starts here.
constexpr uint32_t highDensityLba = 45000;

} // namespace

// The reference tool's layout of redump's GD-ROM sheets (one file per track, pregaps inside the files), found
// by experiment since it follows no written rule. "Has INDEX 00" counts even when INDEX 01 equals it.
//  * A data track, or an audio track without INDEX 00, keeps its whole file, pregap included, and is followed
//    by as many zero pad frames as the next track's pregap (INDEX 00 to INDEX 01).
//  * An audio track with INDEX 00 starts at its INDEX 01 and gets no pad frames. When the next track is audio
//    with INDEX 00 too, it runs on into the start of the next file for as many frames as its own pregap.
//  * When there are more than four tracks and the last two are an audio track and a data track, both with
//    INDEX 00, the data track loses its first 225 frames whatever its pregap: the first 75 end the audio
//    track, followed by 150 pad frames.
//  * The last single-density track is padded so that the high-density area starts at LBA 45000.
CdLayout CdLayout::fromGdromCue(const CueSheet& sheet, const std::vector<uint64_t>& fileBytes, JobControl& job) {
    const auto& cue = sheet.tracks();
    std::set<size_t> files;
    for (const CueSheet::Track& track : cue)
        if (track.pregapFile != track.file || !files.insert(track.file).second)
            throw Error(ErrorCode::InvalidArgument,
                        "line " + std::to_string(track.line) + ": a GD-ROM sheet needs one file per track");
    const size_t count = cue.size();
    const auto audioWithIndex0 = [&](size_t i) {
        return cue[i].type == CdTrackType::Audio && cue[i].index0;
    };
    const auto pregap = [&](size_t i) {
        return cue[i].index0 ? cue[i].index1 - *cue[i].index0 : 0u;
    };
    const bool split =
        count > 4 && cue[count - 1].type != CdTrackType::Audio && cue[count - 1].index0 && audioWithIndex0(count - 2);
    constexpr uint32_t splitDropped = 225;
    constexpr uint32_t splitMoved = 75;

    CdLayout layout;
    for (size_t i = 0; i < count; ++i) {
        CdTrack track;
        track.number = cue[i].number;
        track.type = cue[i].type;
        const uint32_t sectorBytes = track.dataSize();
        const bool motorola = sheet.files()[cue[i].file].type == CueSheet::FileType::Motorola;
        const bool swap = track.isAudio() || motorola;
        const std::string& name = sheet.files()[cue[i].file].name;
        const uint32_t fileFrames = wholeFrames(fileBytes[cue[i].file], sectorBytes, name, job);
        const uint32_t start = split && i == count - 1 ? splitDropped : audioWithIndex0(i) ? cue[i].index1 : 0;
        if (start >= fileFrames)
            throw Error(ErrorCode::InvalidArgument, "line " + std::to_string(cue[i].line) + ": track " +
                                                        std::to_string(cue[i].number) + " holds no sectors");
        std::vector<Extent> extents{
            {cue[i].file, uint64_t(start) * sectorBytes, fileFrames - start, sectorBytes, swap}};
        track.frames = fileFrames - start;
        // Frames borrowed from the start of the next file; past its end they stay zero.
        uint32_t borrowed = 0;
        if (split && i == count - 2)
            borrowed = splitMoved;
        else if (audioWithIndex0(i) && i + 1 < count && audioWithIndex0(i + 1))
            borrowed = pregap(i);
        if (borrowed > 0) {
            const size_t next = cue[i + 1].file;
            const uint32_t nextBytes = CdTrack::dataSize(cue[i + 1].type);
            const uint32_t available = static_cast<uint32_t>(std::min<uint64_t>(fileBytes[next] / nextBytes, borrowed));
            if (available > 0)
                extents.push_back({next, 0, available, nextBytes,
                                   track.isAudio() || sheet.files()[next].type == CueSheet::FileType::Motorola});
            track.frames += borrowed;
        }
        if (split && i == count - 2)
            track.pad = 150;
        else if (!audioWithIndex0(i) && i + 1 < count)
            track.pad = pregap(i + 1);
        track.frames += track.pad;
        layout.tracks.push_back(track);
        layout.extents.push_back(std::move(extents));
    }

    const auto firstHigh = std::find_if(cue.begin(), cue.end(), [](const CueSheet::Track& t) { return t.highDensity; });
    const size_t high = static_cast<size_t>(firstHigh - cue.begin());
    if (high > 0 && high < count) {
        uint64_t lba = 0;
        for (size_t i = 0; i < high; ++i)
            lba += layout.tracks[i].frames;
        if (lba > highDensityLba)
            throw Error(ErrorCode::InvalidArgument,
                        "the single-density area is longer than a GD-ROM's (it must end by LBA 45000)");
        layout.tracks[high - 1].frames += static_cast<uint32_t>(highDensityLba - lba);
        layout.tracks[high - 1].pad += static_cast<uint32_t>(highDensityLba - lba);
    }
    return layout;
}

} // namespace tessaly
