#pragma once

#include "container/parent_finder.h"
#include "sheets/cue_writer.h"

#include <filesystem>
#include <nlohmann/json.hpp>

namespace tessaly {

class OperationContext;

// tessaly_extract: writes the files ExtractPlan names (a CD's sheet and BINs, a GD-ROM's GDI and tracks, a DVD's
// ISO, anything else's IMG), with, when asked (`writeSbi`), a .sbi of a protected CD's sectors.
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
};

} // namespace tessaly
