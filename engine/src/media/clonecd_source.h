#pragma once

#include "media/media_source.h"
#include "media/track_file.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tessaly {

class CcdSheet;
class Error;
class JobControl;
class SourceFiles;

// A CloneCD set: "<name>.ccd" with "<name>.img" (every sector from LBA 0, 2,352 bytes each) and, when present,
// "<name>.sub" (96 deinterleaved subchannel bytes per sector). Tracks, modes and index points come from the
// .ccd's TOC entries and [TRACK] sections; a pregap the .ccd leaves out is taken from the .sub's Q channel. The
// disc is laid out exactly as the equivalent single-file CUE sheet; the .sub, when there is one, is kept as an
// RW_RAW subchannel. Without a .sub, a .sbi beside the .ccd is applied.
class CloneCdSource {
public:
    // The files of a set, wherever they are (a folder, an archive): each function opens its file, once per call;
    // `sub` and `sbi` are empty when the set has none.
    struct Files {
        std::function<std::unique_ptr<TrackFile>()> img;
        std::function<std::unique_ptr<TrackFile>()> sub;
        std::function<std::unique_ptr<TrackFile>()> sbi;
    };

    // Throws Error naming the file at fault (.ccd lines, a missing .img, a .sub that does not match). The .img,
    // .sub and .sbi read are added to `files`.
    static std::unique_ptr<MediaSource> open(const std::filesystem::path& ccd, JobControl& job,
                                             SourceFiles* files = nullptr);
    static std::unique_ptr<MediaSource> open(const CcdSheet& sheet, const Files& set, JobControl& job);
    // "\"<stem>.img\" is missing: ...".
    static Error missingImg(const std::string& stem);
};

} // namespace tessaly
