#pragma once

#include "cd/cd_toc.h"

#include <string>
#include <vector>

namespace tessaly {

// Writes a GDI track list as the reference tool's extract does: each track's start LBA counts the pad frames
// of the tracks before it; names holding blanks or single quotes are quoted.
class GdiWriter {
public:
    static std::string write(const CdToc& toc, const std::vector<std::string>& files);
    // "<base>NN.bin", or ".raw" for audio tracks.
    static std::string trackFileName(const std::string& base, const CdTrack& track);
};

} // namespace tessaly
