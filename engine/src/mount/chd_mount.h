#pragma once

#include "container/parent_finder.h"
#include "mount/hunk_cache.h"
#include "mount/mount_tree.h"
#include "mount/read_ahead.h"
#include "sheets/cue_writer.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tessaly {

class CachedChd;
class FileView;
class MountLog;

// What a mount is made with: the extract choices its files follow, and the cache its reads share.
struct MountChoices {
    bool splitBin = false;
    CueStyle style = CueStyle::Chdman;
    uint64_t cacheBytes = uint64_t(64) << 20;
    bool subfolders = false; // a folder per CHD even for a single one (always for several)
};

// CHDs shown as folders of the files an extract writes, decoded on demand: the tree a file system serves and the
// reads of its files, with no file system attached. A single CHD's files lie at the root; several CHDs (or
// `subfolders`) get a folder each, named like their files. Every file's time is its CHD's.
class ChdMount {
public:
    // A file opened for reading.
    struct OpenFile {
        explicit OpenFile(const MountTree::Node& node) : node(node) {}
        const MountTree::Node& node;
        ReadAhead::Stream stream;
    };

    // Opens each CHD and lays out its files. A CHD that cannot be mounted (unreadable, a child without its
    // parent, ...) is logged naming it and left out; throws Error when none is left.
    ChdMount(const std::vector<std::filesystem::path>& chds, const MountChoices& choices, MountLog& log);
    ~ChdMount();

    const MountTree& tree() const { return _tree; }
    // One line per CHD mounted: what it is and where its files are.
    const std::vector<std::string>& summary() const { return _summary; }
    // Starts reading ahead on `threads` worker threads; call once the process is what serves the mount (after
    // becoming a daemon).
    void start(unsigned threads);
    // Stops reading ahead; reads still work.
    void stop();

    // Null when the number names no file.
    std::unique_ptr<OpenFile> open(uint64_t number) const;
    // Reads file bytes from `offset` into `out`; returns how many (fewer at the end of the file), or minus an
    // errno value: EIO when they touch a hunk that fails its check (logged once per file and hunk, naming the
    // damaged range as Hash does).
    int64_t read(OpenFile& file, uint64_t offset, std::span<uint8_t> out) noexcept;

    HunkCache& cache() { return _cache; }

private:
    void _add(const std::filesystem::path& path, const MountChoices& choices, bool folder);
    void _reportDamage(const MountTree::Node& node, uint32_t hunk);

    MountLog& _log;
    HunkCache _cache;
    ParentFinder _parents; // a child's parents, beside it; shared by the mount's CHDs
    std::vector<std::unique_ptr<CachedChd>> _chds;
    std::vector<std::unique_ptr<FileView>> _files;
    MountTree _tree;
    ReadAhead _readAhead;
    std::vector<std::string> _summary;
};

} // namespace tessaly
