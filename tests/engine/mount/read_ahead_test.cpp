// Reading ahead starts once a file is read in order, tolerates the kernel's reordered requests, queues each byte
// once, and leaves random readers alone; what it queues ends up decoded in the cache.
#include "../support/mount_fixtures.h"
#include "mount/chd_mount.h"
#include "mount/file_view.h"
#include "mount/mount_log.h"
#include "mount/read_ahead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tessaly {
namespace {

using Moves = ReadAhead::Moves;
using Range = ReadAhead::Range;

constexpr uint64_t KiB = 1024, MiB = 1024 * 1024;

TEST(ReadAhead, QueuesAGrowingWindowAheadOfReadsInOrderAndDropsWhatTheyPassed) {
    constexpr uint64_t size = 100 * MiB, window = 2 * MiB, r = 128 * KiB;
    struct Step {
        uint64_t offset, bytes;
        Moves moves;
    };
    const std::optional<Range> none;
    const std::vector<Step> steps = {
        {0, r, {}},                                                           // reads in order so far: one,
        {r, r, {}},                                                           // two,
        {2 * r, r, {Range(3 * r, 3 * r + 512 * KiB), none}},                  // three: half a megabyte ahead,
        {4 * r, r, {Range(3 * r + 512 * KiB, 5 * r + 1 * MiB), none}},        // doubling (reordered: still in order)
        {3 * r, r, {Range(5 * r + 1 * MiB, 4 * r + window), none}},           // the late one, up to the window
        {6 * r, r, {Range(4 * r + window, 7 * r + window), Range(0, 2 * r)}}, // half a megabyte behind: dropped
        {7 * r, r, {Range(7 * r + window, 8 * r + window), Range(2 * r, 3 * r)}},
        {50 * MiB, r, {}}, // a jump: order starts over
        {50 * MiB + r, r, {}},
        {50 * MiB + 2 * r, r, {Range(50 * MiB + 3 * r, 50 * MiB + 3 * r + 512 * KiB), none}},
        {size - 3 * r, r, {}}, // near the end: nothing past it
        {size - 2 * r, r, {}},
        {size - r, r, {}},
    };
    ReadAhead::Stream stream;
    for (const Step& step : steps)
        EXPECT_TRUE(stream.next(step.offset, step.bytes, size, window) == step.moves) << step.offset;

    // Random reads that land apart never start it.
    ReadAhead::Stream random;
    for (uint64_t i = 0; i < 100; ++i)
        EXPECT_TRUE(random.next((i * 37 % 100) * MiB, 4 * KiB, size, window) == Moves{});
}

TEST(ReadAhead, DecodesTheHunksAheadOfASequentialReaderIntoTheCache) {
    MountLog log([](int, const std::string&) {});
    ChdMount mount({fixture::MountFixtures::chd("dvd")}, {}, log);
    mount.start(2);
    const uint64_t number = mount.tree().lookup(MountTree::root, "dvd.iso");
    auto file = mount.open(number);
    std::vector<uint8_t> buffer(16 * KiB);
    for (uint64_t at = 0; at < 2 * buffer.size(); at += buffer.size())
        ASSERT_EQ(mount.read(*file, at, buffer), int64_t(buffer.size()));
    const uint64_t bytesRead = mount.cache().bytes();
    // The third read in order starts reading ahead: half a megabyte that no read touched arrives in the cache.
    ASSERT_EQ(mount.read(*file, 2 * buffer.size(), buffer), int64_t(buffer.size()));
    const uint64_t ahead = std::min<uint64_t>(file->node.file->size() - 3 * buffer.size(), 512 * KiB);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (mount.cache().bytes() < bytesRead + ahead && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(mount.cache().bytes(), bytesRead + ahead);
}

// A file read to the end keeps in the cache only about the window ahead and the margin for late requests
// behind: the hunks a reader has gone past leave it, and decodes queued for them are skipped.
TEST(ReadAhead, DropsWhatASequentialReaderHasGonePast) {
    MountLog log([](int, const std::string&) {});
    MountChoices choices;
    choices.cacheBytes = 8 * MiB; // a window of 1 MB
    ChdMount mount({fixture::MountFixtures::chd("mixed")}, choices, log);
    mount.start(2);
    auto file = mount.open(mount.tree().lookup(MountTree::root, "mixed.bin"));
    ASSERT_GT(file->node.file->size(), 3 * MiB);
    std::vector<uint8_t> piece(128 * KiB);
    for (uint64_t at = 0; at < file->node.file->size(); at += piece.size())
        ASSERT_GT(mount.read(*file, at, piece), 0);
    mount.stop();
    EXPECT_LE(mount.cache().bytes(), 2 * MiB);
}

} // namespace
} // namespace tessaly
