#pragma once

#include "container/parent_finder.h"
#include "sheets/cue_writer.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tessaly {

class OperationContext;

// tessaly_extract: a CD becomes a CUE sheet with one BIN (or one BIN per track), a GD-ROM a GDI with its track
// files, a DVD an ISO and anything else an IMG, all named after the CHD. A CD with a subchannel also gets a
// CloneCD .sub (and, with `writeSbi`, a .sbi of its protected sectors); the CloneCd style writes .ccd/.img/.sub.
// Nothing existing is replaced and nothing is left behind on failure or cancel. A damaged CHD is refused at its
// first failing hunk; with `salvage` it is read to the end instead, the files of intact tracks are written and the
// rest left out (the sheet too, so that what is written never looks like a whole set), and the record fails saying
// which tracks are missing.
struct ExtractExtras {
    bool salvage = false;
    bool writeSbi = false;
    // Where a child's parents are looked for (record: parents, nearest first).
    ParentSearch parents;
};

class ExtractOperation {
public:
    static nlohmann::json run(const std::filesystem::path& input, const std::filesystem::path& outputFolder,
                              bool splitBin, CueStyle style, OperationContext& context, ExtractExtras extras = {});
    // "<base> (Track N).bin" with N two digits when the disc has ten tracks or more.
    static std::string splitTrackName(const std::string& base, int number, size_t trackCount);
    // The file each track is written to; consecutive tracks of one file repeat its name.
    static std::vector<std::string> trackFileNames(const CdToc& toc, const std::string& base, bool splitBin);
};

} // namespace tessaly
