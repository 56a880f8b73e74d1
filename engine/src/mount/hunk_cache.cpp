/*
 * Keeps decoded hunks by key and makes concurrent callers share one decode. Whoever claims a
 * missing key gets a promise and must decode; later callers find the entry and get its future, or
 * nothing when prefetching. The mutex guards the map, the recency list and the byte count, but is
 * not held while decoding or waiting.
 */
#include "mount/hunk_cache.h"

namespace tessaly {

HunkCache::HunkCache(uint64_t capacityBytes) : _capacity(capacityBytes) {}

HunkCache::Hunk HunkCache::get(uint64_t key, const Decode& decode) {
    auto [hunk, promise] = _claim(key, true);
    if (promise)
        return _decode(key, *promise, decode);
    return hunk.get();
}

void HunkCache::prefetch(uint64_t key, const Decode& decode) {
    auto [hunk, promise] = _claim(key, false);
    if (!promise)
        return;
    try {
        _decode(key, *promise, decode);
    } catch (...) {
        // The reader that wants this hunk decodes it again and meets the failure itself.
    }
}

void HunkCache::drop(uint64_t key) {
    std::lock_guard lock(_mutex);
    const auto found = _entries.find(key);
    if (found == _entries.end() || !found->second.ready)
        return;
    _bytes -= found->second.bytes;
    _recent.erase(found->second.recent);
    _entries.erase(found);
}

// True also for a hunk still being decoded.
bool HunkCache::contains(uint64_t key) const {
    std::lock_guard lock(_mutex);
    return _entries.count(key) > 0;
}

uint64_t HunkCache::bytes() const {
    std::lock_guard lock(_mutex);
    return _bytes;
}

std::pair<std::shared_future<HunkCache::Hunk>, std::shared_ptr<std::promise<HunkCache::Hunk>>>
HunkCache::_claim(uint64_t key, bool wait) {
    std::lock_guard lock(_mutex);
    const auto found = _entries.find(key);
    if (found != _entries.end()) {
        Entry& entry = found->second;
        if (entry.ready)
            _recent.splice(_recent.begin(), _recent, entry.recent);
        return {wait ? entry.hunk : std::shared_future<Hunk>(), nullptr};
    }
    auto promise = std::make_shared<std::promise<Hunk>>();
    // Entered under the lock before decoding starts, so a second caller finds it and does not
    // decode too.
    Entry& entry = _entries[key];
    entry.hunk = promise->get_future().share();
    return {entry.hunk, promise};
}

HunkCache::Hunk HunkCache::_decode(uint64_t key, std::promise<Hunk>& promise, const Decode& decode) {
    Hunk hunk;
    try {
        auto bytes = std::make_shared<std::vector<uint8_t>>();
        decode(*bytes);
        hunk = std::move(bytes);
        // Unwinding releases this lock before the handler below takes the mutex again.
        std::lock_guard lock(_mutex);
        Entry& entry = _entries.at(key);
        entry.ready = true;
        entry.bytes = hunk->size();
        _recent.push_front(key);
        entry.recent = _recent.begin();
        _bytes += entry.bytes;
        _evict();
    } catch (...) {
        {
            std::lock_guard lock(_mutex);
            // With the entry gone, a later call can try again; callers already waiting hold their
            // own future and get the exception.
            _entries.erase(key);
        }
        promise.set_exception(std::current_exception());
        throw;
    }
    promise.set_value(hunk);
    return hunk;
}

void HunkCache::_evict() {
    // With capacity 100, three 40-byte hunks make 120, so the oldest goes and 80 remain. A single
    // hunk above the capacity goes at once, though its callers still receive it. Hunks being
    // decoded are not in _recent and are left alone.
    while (_bytes > _capacity && !_recent.empty()) {
        const auto entry = _entries.find(_recent.back());
        _bytes -= entry->second.bytes;
        _entries.erase(entry);
        _recent.pop_back();
    }
}

} // namespace tessaly
