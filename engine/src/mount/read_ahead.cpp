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
// reader's requests (128 KiB each) a few at a time, and threads may take them out of order. Hunks this close
// behind a reader stay for the late ones.
constexpr uint64_t slack = 512u << 10;
// Reads in order in a row before reading ahead starts, and the window it starts with, doubled at each read in
// order: a random reader that lands near its last reads by chance costs little.
constexpr unsigned streakToStart = 3;
constexpr uint64_t firstWindow = 512u << 10;

} // namespace

ReadAhead::Moves ReadAhead::Stream::next(uint64_t offset, uint64_t size, uint64_t fileSize, uint64_t window) {
    std::lock_guard lock(_mutex);
    const bool inOrder = offset <= _end + slack && offset + slack >= _end;
    _end = offset + size;
    _streak = inOrder ? _streak + 1 : 1;
    if (!inOrder) {
        _queued = 0;
        _window = 0;
        _dropped = offset;
    }
    Moves moves;
    if (_streak < streakToStart)
        return moves;
    if (offset > _dropped + slack) {
        moves.drop = Range(_dropped, offset - slack);
        _dropped = offset - slack;
    }
    _window = std::min(window, _window == 0 ? firstWindow : 2 * _window);
    const uint64_t from = std::max(_queued, offset + size);
    const uint64_t to = std::min(fileSize, offset + size + _window);
    if (from < to) {
        moves.queue = Range(from, to);
        _queued = to;
    }
    return moves;
}

ReadAhead::ReadAhead(uint64_t windowBytes) : _window(windowBytes) {}

ReadAhead::~ReadAhead() = default;

void ReadAhead::start(unsigned threads) {
    if (_window > 0 && threads > 0)
        _pool = std::make_unique<WorkerPool>(threads, queueLimit);
}

void ReadAhead::stop() {
    _pool.reset();
}

void ReadAhead::reading(Stream& stream, const FileView& file, const CachedChd& chd, uint64_t offset, uint64_t size) {
    const Moves moves = stream.next(offset, size, file.size(), _pool ? _window : 0);
    const uint32_t hunkBytes = chd.hunkBytes();
    if (moves.drop) {
        // Only hunks wholly in the range: the one it ends in holds bytes still to be read.
        if (const auto source = file.source(moves.drop->first, moves.drop->second - moves.drop->first)) {
            stream._passed->store(source->second / hunkBytes * hunkBytes);
            for (uint64_t hunk = source->first / hunkBytes; hunk < source->second / hunkBytes; ++hunk)
                chd.drop(uint32_t(hunk));
        }
    }
    if (!moves.queue || !_pool)
        return;
    const auto source = file.source(moves.queue->first, moves.queue->second - moves.queue->first);
    if (!source)
        return;
    for (uint64_t hunk = source->first / hunkBytes; hunk <= (source->second - 1) / hunkBytes; ++hunk) {
        const bool queued = _pool->post([&chd, hunk, hunkBytes, passed = stream._passed] {
            if ((hunk + 1) * hunkBytes > passed->load())
                chd.prefetch(uint32_t(hunk));
        });
        if (!queued)
            break;
    }
}

} // namespace tessaly
