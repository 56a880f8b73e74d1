#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tessaly {

class CachedChd;
class FileView;
class WorkerPool;

// Reading ahead for readers that go through a file in order: once a few reads in a row continue near where the
// last one ended, each has the hunks of the next bytes (up to `window`) decoded into the cache on worker
// threads, so that the reader finds them there. Random reads get nothing ahead. Safe to use from any thread.
class ReadAhead {
public:
    // Where one open file's reads have got to.
    class Stream {
    public:
        // Takes note of a read of [offset, offset + size) of a file of `fileSize` bytes; returns the file bytes
        // whose hunks to queue now, if any: up to a window past the read that grows to `window` as reads go on
        // in order, less what is queued already.
        std::optional<std::pair<uint64_t, uint64_t>> ahead(uint64_t offset, uint64_t size, uint64_t fileSize,
                                                           uint64_t window);

    private:
        std::mutex _mutex;
        uint64_t _end = 0;    // where the last read ended
        unsigned _streak = 0; // reads in order in a row
        uint64_t _window = 0; // how far ahead to read now
        uint64_t _queued = 0; // the hunks of the bytes up to here are queued
    };

    explicit ReadAhead(uint64_t windowBytes);
    ~ReadAhead();

    // Starts the worker threads (after the process has become a daemon: threads do not survive the fork).
    void start(unsigned threads);
    // Drops what is queued and waits for the decodes under way.
    void stop();
    // Call before the read of [offset, offset + size) of `file` itself.
    void reading(Stream& stream, const FileView& file, const CachedChd& chd, uint64_t offset, uint64_t size);
    uint64_t window() const { return _window; }

private:
    const uint64_t _window;
    std::unique_ptr<WorkerPool> _pool;
};

} // namespace tessaly
