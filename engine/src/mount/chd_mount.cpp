/*
 * Builds the tree and views for a set of CHDs once, then serves reads of them. The constructor
 * opens the CHDs in turn, plans their files and enters them in the tree; one that throws Error is
 * logged and passed over. A read tells the read-ahead what is wanted, then asks the file's view,
 * which gets CHD data through the one cache the CHDs share. Read failures come back as negative
 * errno values, since the function is noexcept and must let no exception out.
 */
#include "mount/chd_mount.h"

#include "container/chd_reader.h"
#include "media/chd_input.h"
#include "mount/cached_chd.h"
#include "mount/damaged_hunk.h"
#include "mount/disc_files.h"
#include "mount/file_view.h"
#include "mount/mount_log.h"
#include "ops/damage_map.h"
#include "ops/extract_plan.h"
#include "sheets/sheet_text.h"
#include "util/error.h"

#include "tessaly_ffi.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace tessaly {

namespace {

// Reading ahead keeps this share of the cache busy at most, so that what it decodes is still there when read,
// and no more than keeps the workers busy: what it decodes waits in memory slower than the processor's caches.
constexpr uint64_t readAheadShare = 8;
// With a 64 MiB cache the share would be 8 MiB, so this cap decides; below a 16 MiB cache the
// share is the smaller.
constexpr uint64_t maxReadAhead = uint64_t(2) << 20;

timespec now() {
    timespec time{};
    clock_gettime(CLOCK_REALTIME, &time);
    return time;
}

// Falls back to the current time when the file's status cannot be had.
timespec modified(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mtim : now();
}

// The engine's messages about one CHD, prefixed with its name.
class NamedLog : public JobControl {
public:
    NamedLog(MountLog& log, std::string name) : _log(log), _name(std::move(name)) {}
    // Work given this job is never told to stop, and its progress reports are discarded.
    bool cancelled() const override { return false; }
    void progress(uint64_t, uint64_t) override {}
    void log(int level, std::string_view message) override { _log.log(level, _name + ": " + std::string(message)); }

private:
    MountLog& _log;
    std::string _name;
};

} // namespace

ChdMount::ChdMount(const std::vector<std::filesystem::path>& chds, const MountChoices& choices, MountLog& log)
    : _log(log), _cache(choices.cacheBytes), _tree(chds.size() == 1 && !choices.subfolders ? modified(chds[0]) : now()),
      _readAhead(std::min(maxReadAhead, choices.cacheBytes / readAheadShare)) {
    const bool folders = chds.size() > 1 || choices.subfolders;
    for (const std::filesystem::path& path : chds) {
        try {
            _add(path, choices, folders);
        } catch (const Error& error) {
            // Only Error leaves a CHD out; another exception, such as std::bad_alloc, ends the
            // whole construction.
            _log.log(TESSALY_LOG_ERROR, SheetText::utf8FromPath(path.filename()) + ": " + error.message());
        }
    }
    if (_chds.empty())
        throw Error(ErrorCode::InvalidArgument,
                    chds.size() == 1 ? "The CHD cannot be mounted" : "None of the CHDs can be mounted");
}

ChdMount::~ChdMount() {
    // Runs before any member is destroyed, so reading ahead stops while the views, CHDs and cache
    // still exist.
    stop();
}

void ChdMount::_add(const std::filesystem::path& path, const MountChoices& choices, bool folder) {
    const std::string name = SheetText::utf8FromPath(path.filename());
    NamedLog job(_log, name);
    auto chd = std::make_unique<CachedChd>(ChdInput::openForData(path, job, _parents), _cache, uint32_t(_chds.size()));
    chd->media().requireImage();
    const ExtractPlan plan(chd->media(), path, choices.splitBin, choices.style, job);
    std::vector<std::unique_ptr<FileView>> files = DiscFiles::make(*chd, plan, job);
    const timespec mtime = modified(path);
    const uint64_t parent = folder ? _tree.addFolder(MountTree::root, plan.base(), mtime) : MountTree::root;
    for (const auto& file : files)
        _tree.addFile(parent, *file, *chd, mtime);
    _summary.push_back(name + ": " + mediaKindName(chd->media().kind()) + ", " + std::to_string(files.size()) +
                       (files.size() == 1 ? " file" : " files") +
                       (folder ? " in \"" + _tree.node(parent)->name + "\"" : std::string()));
    // Moving the pointers leaves the views themselves in place, so the references given to the
    // tree stay good.
    std::move(files.begin(), files.end(), std::back_inserter(_files));
    _chds.push_back(std::move(chd));
}

void ChdMount::start(unsigned threads) {
    _readAhead.start(threads);
}

void ChdMount::stop() {
    _readAhead.stop();
}

std::unique_ptr<ChdMount::OpenFile> ChdMount::open(uint64_t number) const {
    const MountTree::Node* node = _tree.node(number);
    if (!node || !node->file)
        return nullptr;
    // The opened file refers to a node inside _tree, so it must not outlive the mount.
    return std::make_unique<OpenFile>(*node);
}

int64_t ChdMount::read(OpenFile& file, uint64_t offset, std::span<uint8_t> out) noexcept {
    const FileView& view = *file.node.file;
    const uint64_t size = view.size();
    if (offset >= size)
        return 0;
    // The test above keeps size - offset from wrapping. Size 1000, offset 900 and room for 200
    // give n = 100.
    const size_t n = size_t(std::min<uint64_t>(out.size(), size - offset));
    try {
        // The inner handlers log, which may itself throw; the outer try keeps that from ending the
        // process through noexcept. std::bad_alloc must be caught before std::exception, its base,
        // to get its own errno value.
        try {
            _readAhead.reading(file.stream, view, *file.node.chd, offset, n);
            view.read(offset, out.first(n));
            return int64_t(n);
        } catch (const DamagedHunk& damage) {
            _reportDamage(file.node, damage.hunk());
        } catch (const std::bad_alloc&) {
            return -ENOMEM;
        } catch (const std::exception& error) {
            _log.once(TESSALY_LOG_ERROR, file.node.path + ": " + error.what());
        }
    } catch (...) {
        // Only logging failed; the read fails all the same.
    }
    return -EIO;
}

// Builds a damage map holding just this hunk and asks it for a line on each track the file covers.
// An empty line is skipped, and a file of several tracks may log more than one.
void ChdMount::_reportDamage(const MountTree::Node& node, uint32_t hunk) {
    const CachedChd& chd = *node.chd;
    const ChdInfo& info = chd.reader().info();
    const auto& toc = chd.media().toc();
    DamageMap damage(info.hunkBytes, info.hunkCount, info.logicalBytes, toc ? &*toc : nullptr,
                     DamageMap::wholeImageType(chd.media().kind()));
    damage.add(hunk, false);
    const auto [first, end] = node.file->tracks();
    for (size_t track = first; track < end; ++track) {
        const std::string line = damage.trackLine(track);
        if (!line.empty())
            _log.once(TESSALY_LOG_WARNING, node.path + ": " + line + "; reads there fail");
    }
}

} // namespace tessaly
