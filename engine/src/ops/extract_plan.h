#pragma once

#include "sheets/cue_writer.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaly {

class ChdMedia;
class JobControl;

// The files an extract writes for a CHD, named from its input's name and sized from its metadata before any data
// is read: for a CD or GD-ROM its track files, the .sub when the CHD keeps a raw subchannel, and the sheet (.cue,
// .gdi, or .ccd for the CloneCd style, whose one track file is an .img); for anything else one image, .iso for a
// DVD, .img otherwise. Mount shows the same files, so both take names, sizes and sheet text from here.
class ExtractPlan {
public:
    struct TrackFile {
        std::string name;
        size_t firstTrack = 0; // it holds tracks [firstTrack, endTrack), in order
        size_t endTrack = 0;
        uint64_t bytes = 0;
    };

    // Logs on `job` when the input's name has to change to name the files (not UTF-8, or not quotable in a
    // sheet). `media` must outlive the plan.
    ExtractPlan(const ChdMedia& media, const std::filesystem::path& input, bool splitBin, CueStyle style,
                JobControl& job);

    // What every file's name starts with.
    const std::string& base() const { return _base; }
    // The sheet of a disc; the image otherwise.
    const std::string& mainName() const { return _mainName; }
    // Disc only: the file each track goes to, and the distinct files in order.
    const std::vector<std::string>& trackNames() const { return _trackNames; }
    const std::vector<TrackFile>& trackFiles() const { return _trackFiles; }
    const std::optional<std::string>& subName() const { return _subName; }
    bool cloneCd() const { return _cloneCd; }
    // Whether the sheet's text depends on the catalog number or the Control nibbles in the raw subchannel the
    // CHD keeps, which only its data tells.
    bool sheetNeedsCatalog() const;
    bool sheetNeedsControls() const { return _cloneCd && _subName; }
    // The disc's sheet. `controls`: each track's Control nibble, empty without a subchannel.
    std::string sheet(const std::optional<std::string>& catalog, const std::vector<uint8_t>& controls) const;

    // "<base> (Track N).bin" with N two digits when the disc has ten tracks or more.
    static std::string splitTrackName(const std::string& base, int number, size_t trackCount);
    // The file each track is written to; consecutive tracks of one file repeat its name.
    static std::vector<std::string> trackFileNames(const CdToc& toc, const std::string& base, bool splitBin);

private:
    const ChdMedia& _media;
    CueStyle _style;
    std::string _base;
    std::string _mainName;
    std::vector<std::string> _trackNames;
    std::vector<TrackFile> _trackFiles;
    std::optional<std::string> _subName;
    bool _cloneCd = false;
};

} // namespace tessaly
