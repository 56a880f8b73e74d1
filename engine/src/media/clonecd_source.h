#pragma once

#include "media/media_source.h"

#include <filesystem>
#include <memory>

namespace tessaly {

class JobControl;
class SourceFiles;

// A CloneCD set: "<name>.ccd" with "<name>.img" (every sector from LBA 0, 2,352 bytes each) and, when present,
// "<name>.sub" (96 deinterleaved subchannel bytes per sector). Tracks, modes and index points come from the
// .ccd's TOC entries and [TRACK] sections; a pregap the .ccd leaves out is taken from the .sub's Q channel. The
// disc is laid out exactly as the equivalent single-file CUE sheet; the .sub, when there is one, is kept as an
// RW_RAW subchannel. Without a .sub, a .sbi beside the .ccd is applied.
class CloneCdSource {
public:
    // Throws Error naming the file at fault (.ccd lines, a missing .img, a .sub that does not match). The .img,
    // .sub and .sbi read are added to `files`.
    static std::unique_ptr<MediaSource> open(const std::filesystem::path& ccd, JobControl& job,
                                             SourceFiles* files = nullptr);
};

} // namespace tessaly
