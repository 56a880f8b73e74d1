#pragma once

#include "container/chd_writer.h"
#include "ops/codec_plan.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace tessaly {

class JobControl;
class MediaSource;

struct CompressOptions {
    // Empty: beside the input; an existing folder (or a path not ending in .chd): inside it; else the file.
    std::filesystem::path output;
    std::string codec; // "chdman", "best", "auto" (also for empty) or a list
    int32_t hunkBytes = 0;
    int32_t unitBytes = 0;
    int32_t threads = 0;
};

// One CHD written from a media source: the codec and hunk-size choice, the writing, and its summary.
class ChdCreation {
public:
    // Writes into `file`, an open, empty file (a descriptor the caller keeps, with its name and removal). Logs
    // the plan through `job`, reports progress(bytes, logical bytes) and polls cancel. Throws Error for options
    // that do not fit.
    static ChdCreation write(MediaSource& source, int file, const CompressOptions& options, JobControl& job);

    // "Output: ...", media, ratio, codecs, elapsed, then the hunk table.
    std::string summary(const std::string& outputPath, double seconds) const;
    // Percent of the logical size, one decimal.
    double ratio() const;
    std::string codecList() const { return _plan.codecList(); }

private:
    CodecPlan _plan;
    std::string _detected;
    uint32_t _hunkBytes = 0;
    uint64_t _logicalBytes = 0;
    ChdWriteResult _result;
};

} // namespace tessaly
