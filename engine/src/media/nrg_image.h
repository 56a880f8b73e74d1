#pragma once

#include "media/cd_layout.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace tessaly {

class CdImageSource;
class JobControl;
class TrackFile;

// A Nero image (.nrg): the track list from its chunks (NER5 footer with CUEX/DAOX or ETN2, and the older NERO
// footer with CUES/DAOI or ETNF), the sectors from the same file. Stored pregaps (INDEX 00 before INDEX 01 in
// the file) stay in their track as a CUE/BIN of the disc keeps them; pregaps not stored come from the cue
// points. Single-session images only; tracks with subchannel data are refused for now.
class NrgImage {
public:
    // Throws Error (not naming the file) for anything that is not a readable Nero image.
    static CdLayout layout(TrackFile& file, JobControl& job);
    static std::unique_ptr<CdImageSource> open(const std::filesystem::path& path, JobControl& job);
    static std::unique_ptr<CdImageSource> open(std::unique_ptr<TrackFile> file, JobControl& job);
};

} // namespace tessaly
