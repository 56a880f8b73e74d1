#pragma once

#include "media/track_file.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace tessaly {

class JobControl;
class MediaSource;
class SourceFiles;

// The inputs beyond CUE, GDI, ISO and CHD, told apart by extension: cdrdao TOC sheets, Nero images, raw
// hard-disk images; and the images refused with a reason (DiscJuggler, Alcohol, a lone ECM file, the image of a
// CloneCD set).
class InputFormats {
public:
    // Null for an extension handled elsewhere. `unitBytes` (0 for the default) is a hard-disk image's sector
    // size. Throws Error for the refused kinds and for files that cannot be read. A sheet's track files are added
    // to `files`.
    static std::unique_ptr<MediaSource> open(const std::filesystem::path& input, JobControl& job, int32_t unitBytes,
                                             SourceFiles& files);
    // The opener of every sheet's track files: each name found as TrackFileName finds it, an ECM file read as the
    // image it packs, each file listed in `files` before it is opened.
    static TrackFileOpener trackOpener(JobControl& job, SourceFiles& files);
};

} // namespace tessaly
