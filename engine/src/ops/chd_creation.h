#pragma once

#include "container/chd_writer.h"
#include "ops/codec_plan.h"
#include "ops/compress_options.h"

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tessaly {

struct CompressTarget;
class JobControl;
class MediaSource;

// One CHD written from a media source: the codec and hunk-size choice, the writing, and its summary.
class ChdCreation {
public:
    // Writes into `file`, an open, empty file (a descriptor the caller keeps, with its name and removal), then
    // reads it back unless told not to. With options.parentChd, a child of it, read back through it. Logs the plan
    // through `job`, reports progress(bytes, logical bytes) and polls cancel. Throws Error for options that do not fit,
    // and when the file does not read back as the source's data.
    static ChdCreation write(MediaSource& source, int file, const CompressOptions& options, JobControl& job);
    // The data SHA-1 the CHD `write` makes of `source` would hold, read without compressing.
    static Sha1Digest dataSha1(MediaSource& source, const CompressOptions& options, JobControl& job);

    // "Output: ...", media, ratio, codecs, elapsed, then the hunk table.
    std::string summary(const std::string& outputPath, double seconds) const;
    // Percent of the logical size, one decimal.
    double ratio() const;
    std::string codecList() const { return _plan.codecList(); }
    // verified, data_sha1, target, reencoded, parent: the record fields of this CHD.
    nlohmann::json recordFields() const;

private:
    CodecPlan _plan;
    const CompressTarget* _target = nullptr;
    bool _reencoded = false;
    bool _verified = false;
    std::vector<Sha1Digest> _trackDigests; // per track, as read from the source
    std::vector<int> _trackNumbers;        // CD and GD-ROM only
    std::string _detected;
    std::string _parent; // the new CHD's parent, for a child
    uint32_t _hunkBytes = 0;
    uint64_t _logicalBytes = 0;
    ChdWriteResult _result;
};

} // namespace tessaly
