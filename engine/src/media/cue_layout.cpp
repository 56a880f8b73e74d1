/*
 * Turns a parsed CUE sheet and the byte sizes of its files into a disc layout: each track's type,
 * gaps and the byte extents that hold its sectors. Tracks are handled in sheet order, because a
 * track's first byte is found from the end of the extent before it, not by multiplying an INDEX
 * position by a sector size. That keeps offsets right where tracks of different sector sizes share
 * a file. A sheet that does not fit its files ends in an Error naming the track.
 */
#include "media/cd_layout.h"

#include "sheets/cue_sheet.h"
#include "util/error.h"
#include "util/job_control.h"

#include "tessaly_ffi.h"

#include <algorithm>

namespace tessaly {

namespace {

std::string trackName(int number) {
    return "track " + std::to_string(number);
}

Error tooShort(const std::string& fileName, int number) {
    return Error(ErrorCode::InvalidArgument, "track file \"" + fileName + "\" is too short for " + trackName(number));
}

uint64_t endOf(const CdLayout::Extent& extent) {
    return extent.byteOffset + uint64_t(extent.frames) * extent.sectorBytes;
}

} // namespace

// Rounds down: 4,710 bytes at 2,352 per sector give 2 frames, and the 6 bytes left over only cause
// a warning. The cap at half of UINT32_MAX lets two such counts be added in 32 bits without
// wrapping.
uint32_t CdLayout::wholeFrames(uint64_t bytes, uint32_t sectorBytes, const std::string& fileName, JobControl& job) {
    if (bytes % sectorBytes != 0)
        job.log(TESSALY_LOG_WARNING, "Track file \"" + fileName + "\" does not end on a " +
                                         std::to_string(sectorBytes) + "-byte sector; the rest is ignored");
    return static_cast<uint32_t>(std::min<uint64_t>(bytes / sectorBytes, UINT32_MAX / 2));
}

CdLayout CdLayout::fromCue(const CueSheet& sheet, const std::vector<uint64_t>& fileBytes, JobControl& job) {
    const auto& cueTracks = sheet.tracks();
    CdLayout layout;
    for (size_t i = 0; i < cueTracks.size(); ++i) {
        const CueSheet::Track& cue = cueTracks[i];
        const std::string& fileName = sheet.files()[cue.file].name;
        CdTrack track;
        track.number = cue.number;
        track.type = cue.type;
        const uint32_t sectorBytes = track.dataSize();
        const bool swap = track.isAudio() || sheet.files()[cue.file].type == CueSheet::FileType::Motorola;
        std::vector<Extent> extents;
        // A track shares its file with the tracks around it: it starts where the previous one ended, and its
        // length runs to the next track's INDEX 00, or to the end of the file for the last one in it.
        const Extent* previous = i > 0 ? &layout.extents.back().back() : nullptr;
        const bool ripperPregap = cue.pregapFile != cue.file;
        if (ripperPregap) {
            // The pregap runs from INDEX 00 to the end of the previous file, then up to INDEX 01 in this one.
            const uint64_t from = previous && previous->file == cue.pregapFile ? endOf(*previous) : 0;
            const std::string& pregapName = sheet.files()[cue.pregapFile].name;
            // `from` is above zero only when there is a previous track, so cueTracks[i - 1] exists
            // whenever this throws.
            if (from > fileBytes[cue.pregapFile])
                throw tooShort(pregapName, cueTracks[i - 1].number);
            Extent pregap{cue.pregapFile, from,
                          wholeFrames(fileBytes[cue.pregapFile] - from, sectorBytes, pregapName, job), sectorBytes,
                          swap};
            if (pregap.frames > 0)
                extents.push_back(pregap);
            // Both parts count: 100 sectors at the end of the previous file and INDEX 01 at sector
            // 50 of this one make a pregap of 150.
            track.pregap = pregap.frames + cue.index1;
        }
        Extent own{cue.file, 0, 0, sectorBytes, swap};
        if (!ripperPregap && previous && previous->file == cue.file)
            own.byteOffset = endOf(*previous);
        // After a pregap in another file this track uses its own file from the top; its INDEX 00
        // is a position in that other file and cannot be measured against this one.
        const uint32_t start = ripperPregap ? 0 : cue.index0.value_or(cue.index1);
        // The test is on the next track's pregap file, so a next track that only has its pregap
        // here still ends this one. With a start of 0 and the next INDEX 00 at 1000 and INDEX 01
        // at 1150, this track gets 1,000 frames and the other 150 go to the next.
        if (i + 1 < cueTracks.size() && cueTracks[i + 1].pregapFile == cue.file) {
            const CueSheet::Track& next = cueTracks[i + 1];
            const uint32_t nextStart = next.index0.value_or(next.index1);
            if (nextStart < start)
                throw Error(ErrorCode::InvalidArgument, "line " + std::to_string(next.line) + ": " +
                                                            trackName(next.number) + " starts before " +
                                                            trackName(cue.number));
            own.frames = nextStart - start;
        } else {
            // Checked before the subtraction below, which is unsigned and would wrap to a huge
            // length.
            if (own.byteOffset > fileBytes[cue.file])
                throw tooShort(fileName, cue.number);
            own.frames = wholeFrames(fileBytes[cue.file] - own.byteOffset, sectorBytes, fileName, job);
        }
        if (endOf(own) > fileBytes[cue.file])
            throw tooShort(fileName, cue.number);
        if (own.frames > 0)
            extents.push_back(own);
        for (const Extent& extent : extents)
            track.frames += extent.frames;
        // Once past this check `own` is the last extent of the track, which is what the next round
        // relies on when it takes back().back() as the place where this track ended.
        if (track.frames == 0 || own.frames == 0)
            throw Error(ErrorCode::InvalidArgument,
                        "line " + std::to_string(cue.line) + ": " + trackName(cue.number) + " holds no sectors");
        // An explicit pregap length takes precedence over one measured from the index points, and
        // is then marked as not stored in the files.
        if (cue.pregap) {
            track.pregap = *cue.pregap;
        } else if (!ripperPregap && cue.index0 && cue.index1 > *cue.index0) {
            track.pregap = cue.index1 - *cue.index0;
        }
        track.pregapStored = !cue.pregap && track.pregap > 0;
        if (track.pregapStored)
            track.pregapType = track.type;
        track.postgap = cue.postgap;
        layout.tracks.push_back(track);
        layout.extents.push_back(std::move(extents));
    }
    return layout;
}

} // namespace tessaly
