#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tessaly {

class CachedChd;
class FileView;
class WorkerPool;

// Reading ahead for readers that go through a file in order. Once a few reads in a row continue near where the
// last one ended, each has the hunks of the next bytes (a window that grows up to `window`) decoded into the
// cache on worker threads, so that the reader finds them there; and the hunks it has gone past leave the cache
// at once: the kernel keeps the file's bytes, and a cache that a long read walks through would only push out
// what other readers use and be slower memory to decode into. Random reads get neither. Safe to use from any
// thread.
class ReadAhead {
public:
    using Range = std::pair<uint64_t, uint64_t>; // file bytes [first, second)

    // What to do after a read: queue the hunks of one range of the file, drop those of another.
    struct Moves {
        std::optional<Range> queue;
        std::optional<Range> drop;
        bool operator==(const Moves&) const = default;
    };

    // Where one open file's reads have got to.
    class Stream {
    public:
        // Takes note of a read of [offset, offset + size) of a file of `fileSize` bytes; returns what to queue
        // (up to the window past the read, less what is queued already) and what to drop (what reads in order
        // have gone past, all but a margin for requests that arrive late).
        Moves next(uint64_t offset, uint64_t size, uint64_t fileSize, uint64_t window);

    private:
        friend class ReadAhead;
        std::mutex _mutex;
        uint64_t _end = 0;     // where the last read ended
        unsigned _streak = 0;  // reads in order in a row
        uint64_t _window = 0;  // how far ahead to read now
        uint64_t _queued = 0;  // the hunks of the bytes up to here are queued
        uint64_t _dropped = 0; // the hunks wholly before here are dropped
        // The CHD bytes the reader has gone past, for queued decodes that the reader overtook to be skipped:
        // they would come too late, and stay.
        std::shared_ptr<std::atomic<uint64_t>> _passed = std::make_shared<std::atomic<uint64_t>>(0);
    };

    explicit ReadAhead(uint64_t windowBytes);
    ~ReadAhead();

    // Starts the worker threads (after the process has become a daemon: threads do not survive the fork).
    void start(unsigned threads);
    // Drops what is queued and waits for the decodes under way.
    void stop();
    // Call before the read of [offset, offset + size) of `file` itself.
    void reading(Stream& stream, const FileView& file, const CachedChd& chd, uint64_t offset, uint64_t size);

private:
    const uint64_t _window;
    std::unique_ptr<WorkerPool> _pool;
};

} // namespace tessaly
