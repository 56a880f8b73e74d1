#pragma once

#include "media/cd_layout.h"
#include "media/track_file.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace tessaly {

class CdImageSource;
class JobControl;
class TocSheet;

// A disc described by a cdrdao TOC sheet, read with cdrdao's meanings: DATAFILE lengths in bytes, FILE positions
// in samples, raw audio big-endian unless SWAP, a file without a length read to its end, START as a stored
// pregap (kept as the CUE equivalent keeps it), PREGAP as a pregap not in the files, SILENCE/ZERO as zero
// sectors.
class TocImageSource {
public:
    // Track files are opened with `open`. Throws Error for sheets and files that do not make a disc.
    static std::unique_ptr<CdImageSource> open(const TocSheet& sheet, JobControl& job, const TrackFileOpener& open);
    // The layout for files of `fileBytes` sizes; zero pieces name the file index `zeroFile`.
    static CdLayout layout(const TocSheet& sheet, const std::vector<uint64_t>& fileBytes, size_t zeroFile,
                           JobControl& job);
};

} // namespace tessaly
