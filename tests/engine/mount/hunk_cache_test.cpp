// The hunk cache of a mount: bounded by bytes, least recently used out first, one decode per hunk however many
// readers want it at once, failures handed to every waiting reader and never kept.
#include "mount/hunk_cache.h"
#include "util/error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

namespace tessaly {
namespace {

HunkCache::Decode filled(uint8_t value, std::atomic<int>& decodes) {
    return [value, &decodes](std::vector<uint8_t>& out) {
        ++decodes;
        out.assign(1000, value);
    };
}

TEST(HunkCache, KeepsTheMostRecentlyUsedWithinItsBytes) {
    HunkCache cache(3000);
    std::atomic<int> decodes = 0;
    for (uint64_t key : {1, 2, 3})
        EXPECT_EQ(cache.get(key, filled(uint8_t(key), decodes))->at(0), key);
    EXPECT_EQ(cache.bytes(), 3000u);
    cache.get(1, filled(9, decodes)); // found: 1 is now the most recent
    EXPECT_EQ(decodes, 3);
    cache.get(4, filled(4, decodes)); // 2 goes
    EXPECT_EQ(cache.bytes(), 3000u);
    EXPECT_TRUE(cache.contains(1));
    EXPECT_FALSE(cache.contains(2));
    EXPECT_TRUE(cache.contains(3));
    EXPECT_TRUE(cache.contains(4));
    cache.drop(3);
    EXPECT_FALSE(cache.contains(3));
    EXPECT_EQ(cache.bytes(), 2000u);

    // A hunk taken out stays valid for its holder after it leaves the cache; a cache of no bytes keeps nothing.
    HunkCache none(0);
    const HunkCache::Hunk held = none.get(5, filled(5, decodes));
    EXPECT_FALSE(none.contains(5));
    EXPECT_EQ(none.bytes(), 0u);
    EXPECT_EQ(held->size(), 1000u);
}

TEST(HunkCache, DecodesAHunkOnceForReadersWhoWantItTogether) {
    HunkCache cache(1 << 20);
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    std::atomic<int> decodes = 0, waiting = 0;
    const HunkCache::Decode slow = [&](std::vector<uint8_t>& out) {
        ++decodes;
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return release; });
        out.assign(10, 7);
    };
    std::vector<std::thread> readers;
    std::atomic<int> right = 0;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            ++waiting;
            right += cache.get(42, slow)->at(9) == 7;
        });
    while (waiting < 4)
        std::this_thread::yield();
    cache.prefetch(42, slow); // on its way already: returns at once
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(decodes, 1);
    EXPECT_EQ(right, 4);
}

TEST(HunkCache, HandsAFailureToItsReaderAndKeepsNothing) {
    HunkCache cache(1 << 20);
    std::atomic<int> attempts = 0;
    const HunkCache::Decode failing = [&](std::vector<uint8_t>&) {
        ++attempts;
        throw Error(ErrorCode::HunkCorrupt, "Hunk 3 is corrupt (CRC mismatch)");
    };
    for (int i = 0; i < 2; ++i) {
        try {
            cache.get(3, failing);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.code(), ErrorCode::HunkCorrupt);
        }
    }
    EXPECT_NO_THROW(cache.prefetch(3, failing));
    EXPECT_EQ(attempts, 3);
    EXPECT_FALSE(cache.contains(3));
    EXPECT_EQ(cache.bytes(), 0u);
}

} // namespace
} // namespace tessaly
