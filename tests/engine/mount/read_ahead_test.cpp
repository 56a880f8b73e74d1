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

using Range = std::optional<std::pair<uint64_t, uint64_t>>;

constexpr uint64_t KiB = 1024, MiB = 1024 * 1024;

TEST(ReadAhead, QueuesTheWindowPastReadsInOrder) {
    constexpr uint64_t size = 100 * MiB, window = 4 * MiB;
    struct Step {
        uint64_t offset, bytes;
        Range queued;
    };
    const std::vector<Step> steps = {
        {0, 128 * KiB, std::nullopt}, // one read is no order yet
        {128 * KiB, 128 * KiB, std::make_pair(256 * KiB, 256 * KiB + window)},
        {512 * KiB, 128 * KiB, std::make_pair(256 * KiB + window, 640 * KiB + window)}, // reordered: still in order
        {384 * KiB, 128 * KiB, std::nullopt}, // the late one: all queued already
        {50 * MiB, 4 * KiB, std::nullopt},    // a jump: order starts over
        {50 * MiB + 4 * KiB, 4 * KiB, std::make_pair(50 * MiB + 8 * KiB, 50 * MiB + 8 * KiB + window)},
        {size - 8 * KiB, 8 * KiB, std::nullopt}, // a jump to the end
        {size - 4 * KiB, 4 * KiB, std::nullopt}, // nothing past the end
    };
    ReadAhead::Stream stream;
    for (const Step& step : steps)
        EXPECT_EQ(stream.ahead(step.offset, step.bytes, size, window), step.queued) << step.offset;

    // Random reads that land apart never start it.
    ReadAhead::Stream random;
    for (uint64_t i = 0; i < 100; ++i)
        EXPECT_EQ(random.ahead((i * 37 % 100) * MiB, 4 * KiB, size, window), std::nullopt);
}

TEST(ReadAhead, DecodesTheHunksAheadOfASequentialReaderIntoTheCache) {
    MountLog log([](int, const std::string&) {});
    ChdMount mount({fixture::MountFixtures::chd("dvd")}, {}, log);
    mount.start(2);
    const uint64_t number = mount.tree().lookup(MountTree::root, "dvd.iso");
    auto file = mount.open(number);
    std::vector<uint8_t> buffer(16 * KiB);
    ASSERT_EQ(mount.read(*file, 0, buffer), int64_t(buffer.size()));
    const uint64_t bytesRead = mount.cache().bytes();
    ASSERT_EQ(mount.read(*file, buffer.size(), buffer), int64_t(buffer.size()));
    // The hunk at the end of the window, which no read touched, arrives without being asked for.
    const uint64_t ahead = std::min<uint64_t>(file->node.file->size(), 32 * KiB + 1 * MiB);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (mount.cache().bytes() <= bytesRead + ahead / 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(mount.cache().bytes(), bytesRead + ahead / 2);
}

} // namespace
} // namespace tessaly
