#pragma once

#include "hash/multi_hasher.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace tessaly {

class OperationContext;
struct ParentSearch;

// tessaly_hash: digests and size of each track's bytes exactly as the one-file-per-track extract writes them (one
// entry for DVD, hard disk and raw images), all algorithms in one decoding pass. The image's data SHA-1 is verified
// on the way. The record also names the media kind (`detected_type`, as extract does) and, for a CD, carries the
// sheet that a split redump-style extract would write (`redump_cue`: CR LF line ends, CATALOG when the subcode
// carries one; its k-th FILE line names track k's file), so that a caller can digest it against a disc database.
class HashOperation {
public:
    // A child is read through its parents, found with `parents` (record: parents, nearest first).
    static nlohmann::json run(const std::filesystem::path& input, std::string_view algorithms,
                              const ParentSearch& parents, OperationContext& context);
    // "sha1,md5" -> the algorithms in the given order without repeats; empty -> sha1. Throws Error naming an
    // unknown algorithm.
    static std::vector<HashAlgorithm> parseAlgorithms(std::string_view text);
};

} // namespace tessaly
