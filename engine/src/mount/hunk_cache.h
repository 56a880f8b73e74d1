#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tessaly {

// Decoded hunks shared by every file of a mount, least recently used first out once their bytes pass the
// capacity. A hunk is decoded once however many readers want it at the same moment: the others wait for that
// decode. A hunk a reader holds stays valid after it leaves the cache, so memory stays under the capacity plus
// what readers hold at once. Safe to use from any thread.
class HunkCache {
public:
    using Hunk = std::shared_ptr<const std::vector<uint8_t>>;
    // Fills the vector with the hunk's bytes; throws to report a hunk that cannot be had (nothing is cached).
    using Decode = std::function<void(std::vector<uint8_t>& out)>;

    explicit HunkCache(uint64_t capacityBytes);
    HunkCache(const HunkCache&) = delete;
    HunkCache& operator=(const HunkCache&) = delete;

    // The hunk under `key`, decoded on the calling thread unless it is cached or being decoded; rethrows what
    // the decode that served this call threw.
    Hunk get(uint64_t key, const Decode& decode);
    // Decodes the hunk on the calling thread unless it is cached or being decoded, for a reader to find later;
    // a failure is dropped (the reader meets it again).
    void prefetch(uint64_t key, const Decode& decode);
    // Takes a cached hunk out, for memory to be reused while it is still in the processor's caches; a hunk on
    // its way stays.
    void drop(uint64_t key);
    bool contains(uint64_t key) const;

    uint64_t capacity() const { return _capacity; }
    // Bytes of the hunks cached now.
    uint64_t bytes() const;

private:
    struct Entry {
        std::shared_future<Hunk> hunk;
        bool ready = false;
        uint64_t bytes = 0;
        std::list<uint64_t>::iterator recent; // valid when ready
    };

    // The entry's future and whether this call must decode it.
    std::pair<std::shared_future<Hunk>, std::shared_ptr<std::promise<Hunk>>> _claim(uint64_t key, bool wait);
    Hunk _decode(uint64_t key, std::promise<Hunk>& promise, const Decode& decode);
    void _evict();

    const uint64_t _capacity;
    mutable std::mutex _mutex;
    std::unordered_map<uint64_t, Entry> _entries;
    std::list<uint64_t> _recent; // most recently used first
    uint64_t _bytes = 0;
};

} // namespace tessaly
