#include "mount/read_ahead.h"

#include "mount/cached_chd.h"
#include "mount/file_view.h"
#include "mount/worker_pool.h"

#include <algorithm>

namespace tessaly {

namespace {

// Hunks that may wait for a worker; past this, reading ahead holds back.
constexpr size_t queueLimit = 4096;
// How far from where the last read ended the next may start and still count as in order: the kernel sends a
// reader's requests (128 KiB each) a few at a time, and threads may take them out of order.
constexpr uint64_t slack = 512u << 10;
// Reads in order in a row before reading ahead starts, and the window it starts with, doubled at each read in
// order: a random reader that lands near its last reads by chance costs little.
constexpr unsigned streakToStart = 3;
constexpr uint64_t firstWindow = 512u << 10;

} // namespace

ReadAhead::ReadAhead(uint64_t windowBytes) : _window(windowBytes) {}

ReadAhead::~ReadAhead() = default;

void ReadAhead::start(unsigned threads) {
    if (_window > 0 && threads > 0)
        _pool = std::make_unique<WorkerPool>(threads, queueLimit);
}

void ReadAhead::stop() {
    _pool.reset();
}

std::optional<std::pair<uint64_t, uint64_t>> ReadAhead::Stream::ahead(uint64_t offset, uint64_t size, uint64_t fileSize,
                                                                      uint64_t window) {
    std::lock_guard lock(_mutex);
    const bool inOrder = offset <= _end + slack && offset + slack >= _end;
    _end = offset + size;
    _streak = inOrder ? _streak + 1 : 1;
    if (!inOrder) {
        _queued = 0;
        _window = 0;
    }
    if (_streak < streakToStart)
        return std::nullopt;
    _window = std::min(window, _window == 0 ? firstWindow : 2 * _window);
    const uint64_t from = std::max(_queued, offset + size);
    const uint64_t to = std::min(fileSize, offset + size + _window);
    if (from >= to)
        return std::nullopt;
    _queued = to;
    return std::make_pair(from, to);
}

void ReadAhead::reading(Stream& stream, const FileView& file, const CachedChd& chd, uint64_t offset, uint64_t size) {
    if (!_pool)
        return;
    const auto bytes = stream.ahead(offset, size, file.size(), _window);
    if (!bytes)
        return;
    const auto source = file.source(bytes->first, bytes->second - bytes->first);
    if (!source)
        return;
    const uint32_t first = uint32_t(source->first / chd.hunkBytes());
    const uint32_t last = uint32_t((source->second - 1) / chd.hunkBytes());
    for (uint32_t hunk = first; hunk <= last; ++hunk)
        if (!_pool->post([&chd, hunk] { chd.prefetch(hunk); }))
            break;
}

} // namespace tessaly
