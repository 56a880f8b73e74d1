#pragma once

#include "container/parent_finder.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tessaly {

class ChdReader;
struct CompressTarget;

// What a create is asked for: where, how (a mode, codec list or target), and the checks.
struct CompressOptions {
    // Empty: beside the input; an existing folder (or a path not ending in .chd): inside it; else the file.
    std::filesystem::path output;
    std::string codec; // "chdman", "best", "auto" (also for empty) or a list; ignored with a target
    const CompressTarget* target = nullptr;
    int32_t hunkBytes = 0; // ignored with a target
    int32_t unitBytes = 0;
    int32_t threads = 0;
    // Read the new CHD back from the device before it is kept. A CHD made from a CHD is always read back.
    bool verify = true;
    // Where the parents of an input CHD (and of `parent`) are looked for.
    ParentSearch parents;
    // The parent of the new CHDs, which are then children of it; empty: standalone CHDs.
    std::filesystem::path parent;
    // `parent`, opened with its own parents by the operation before any CHD is written.
    std::shared_ptr<const ChdReader> parentChd;
    // Failure injection: called with the new CHD's descriptor after it is written, before it is read back.
    std::function<void(int file)> afterWrite;

    // Takes tessaly_compress's codec text, "<choice>[;option...]": a mode, codec list or target key, then
    // options (`verify=0`, `parent=<file>` percent-encoded). Throws Error(InvalidArgument) naming an unknown option.
    void setCodecText(const std::string& text);
};

} // namespace tessaly
