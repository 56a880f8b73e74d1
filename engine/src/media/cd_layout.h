#pragma once

#include "cd/cd_track.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessaly {

class CueSheet;
class JobControl;

// Where each track's stored frames come from: runs of sectors in the sheet's files, in order. Frames of a
// track past its runs (pad frames, alignment) are zero.
struct CdLayout {
    struct Extent {
        size_t file = 0; // index into the sheet's files
        uint64_t byteOffset = 0;
        uint32_t frames = 0;
        uint32_t sectorBytes = 0;
        bool swap = false; // 16-bit byte swap: audio is stored big-endian
    };

    std::vector<CdTrack> tracks;
    std::vector<std::vector<Extent>> extents; // per track

    // `fileBytes`: the size of each of the sheet's files as its tracks see them. Throws Error for tracks that
    // do not fit their files; warns through `job` about files that do not end on a whole sector.
    static CdLayout fromCue(const CueSheet& sheet, const std::vector<uint64_t>& fileBytes, JobControl& job);
    // A sheet with redump's single- and high-density area markers, laid out as the reference tool lays it out.
    static CdLayout fromGdromCue(const CueSheet& sheet, const std::vector<uint64_t>& fileBytes, JobControl& job);

    // Whole sectors in `bytes`, warning when a partial one is left over.
    static uint32_t wholeFrames(uint64_t bytes, uint32_t sectorBytes, const std::string& fileName, JobControl& job);
};

} // namespace tessaly
