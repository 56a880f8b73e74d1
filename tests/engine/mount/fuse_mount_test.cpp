// tessaly-mount through the kernel: every mounted file equals what Extract writes, at any offset; damage fails
// only its own range; SIGTERM unmounts while a reader is in the middle of a file; one CHD mounts twice at once.
// Skipped, with the reason, where this system cannot mount FUSE file systems.
#include "../support/damaged_chd.h"
#include "../support/disc_fixture.h"
#include "../support/mount_fixtures.h"
#include "../support/mount_process.h"
#include "../support/test_files.h"
#include "ops/engine_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tessaly {
namespace {

using fixture::MountFixtures;
using fixture::MountProcess;
using fixture::readFile;
using fixture::TempDir;

class FuseMount : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists("/dev/fuse"))
            GTEST_SKIP() << "/dev/fuse is missing: this system cannot mount FUSE file systems";
        // A first mount tells whether this process may mount at all (a container without the right may not).
        std::filesystem::create_directory(dir / "probe");
        MountProcess probe({MountFixtures::chd("disk").string()}, dir / "probe");
        if (!probe.mounted())
            GTEST_SKIP() << "mounting is not permitted here: " << probe.output();
    }

    // Extracts a CHD with the mount's default choices (one BIN, chdman sheet) into a fresh folder.
    std::filesystem::path extract(const std::filesystem::path& chd) {
        const std::filesystem::path out = dir / ("extract-" + chd.stem().string());
        std::filesystem::create_directories(out);
        const auto record = nlohmann::json::parse(EngineApi::extract(chd.c_str(), out.c_str(), 0, 0));
        EXPECT_TRUE(record["success"]) << record.dump();
        return out;
    }

    // Every extracted file is in `mounted`, equal as a whole and at 1,000 random offsets.
    void expectSame(const std::filesystem::path& extracted, const std::filesystem::path& mounted, uint32_t seed) {
        std::mt19937 random(seed);
        for (const auto& entry : std::filesystem::directory_iterator(extracted)) {
            const std::string name = entry.path().filename().string();
            SCOPED_TRACE(name);
            const std::vector<uint8_t> want = readFile(entry.path());
            ASSERT_TRUE(readFile(mounted / name) == want);
            const int fd = ::open((mounted / name).c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            for (int i = 0; i < 1000; ++i) {
                const size_t at = random() % want.size();
                std::vector<uint8_t> got(1 + random() % 5000);
                const ssize_t n = ::pread(fd, got.data(), got.size(), off_t(at));
                ASSERT_EQ(n, ssize_t(std::min(got.size(), want.size() - at))) << at;
                ASSERT_TRUE(std::equal(got.begin(), got.begin() + n, want.begin() + long(at))) << at;
            }
            ::close(fd);
        }
    }

    TempDir dir{"fuse-mount"};
};

TEST_F(FuseMount, ShowsExactlyWhatExtractWritesForEveryKindOfChd) {
    const std::vector<std::string> names = {"cd", "gdrom", "dvd", "disk"};
    std::vector<std::string> arguments;
    for (const std::string& name : names)
        arguments.push_back(MountFixtures::chd(name).string());
    std::filesystem::create_directory(dir / "mnt");
    MountProcess mount(arguments, dir / "mnt");
    ASSERT_TRUE(mount.mounted()) << mount.output();
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::filesystem::path extracted = extract(MountFixtures::chd(names[i]));
        const std::filesystem::path folder = dir / "mnt" / names[i];
        expectSame(extracted, folder, uint32_t(i));
        // A file's time is its CHD's.
        struct stat chd {
        }, file{};
        ASSERT_EQ(::stat(MountFixtures::chd(names[i]).c_str(), &chd), 0);
        ASSERT_EQ(::stat(std::filesystem::directory_iterator(folder)->path().c_str(), &file), 0);
        EXPECT_EQ(file.st_mtim.tv_sec, chd.st_mtim.tv_sec);
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "mnt" / "cd" / "cd.iso"));
    // Read-only.
    EXPECT_LT(::open((dir / "mnt" / "cd" / "cd.cue").c_str(), O_WRONLY), 0);
    EXPECT_LT(::open((dir / "mnt" / "cd" / "new.txt").c_str(), O_WRONLY | O_CREAT, 0644), 0);
    EXPECT_EQ(mount.terminate(), 0) << mount.output();
    EXPECT_FALSE(MountProcess::isMounted(dir / "mnt"));
    const std::string output = mount.output();
    EXPECT_NE(output.find("cd.chd: CD-ROM, 4 files in \"cd\"\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Unmount with Ctrl-C or fusermount3 -u "), std::string::npos) << output;
}

TEST_F(FuseMount, MountsOneChdTwiceAtOnce) {
    const auto chd = MountFixtures::chd("cd");
    std::filesystem::create_directory(dir / "one");
    std::filesystem::create_directory(dir / "two");
    MountProcess one({"--split-bin", chd.string()}, dir / "one");
    MountProcess two({chd.string()}, dir / "two");
    ASSERT_TRUE(one.mounted() && two.mounted()) << one.output() << two.output();
    expectSame(extract(chd), dir / "two", 1);
    EXPECT_TRUE(readFile(dir / "one" / "cd (Track 2).bin").size() > 0);
    EXPECT_EQ(one.terminate(), 0);
    EXPECT_TRUE(readFile(dir / "two" / "cd.bin") == readFile(dir / ("extract-cd") / "cd.bin"));
    EXPECT_EQ(two.terminate(), 0);
}

TEST_F(FuseMount, FailsOnlyReadsOfTheDamagedRange) {
    const auto disc = fixture::DiscFixture::dataAndAudio(dir.path(), "game");
    ASSERT_TRUE(nlohmann::json::parse(EngineApi::compress(disc.sheet.c_str(), "", "cdzl", 0, 0, 0))["success"]);
    std::vector<uint8_t> chd = readFile(dir / "game.chd");
    fixture::DamagedChd::damageHunks(chd, {30}); // frames 40 to 47 of track 2
    fixture::writeFile(dir / "game.chd", chd);
    const std::vector<uint8_t> source = readFile(disc.tracks[0]);
    std::filesystem::create_directory(dir / "mnt");
    MountProcess mount({"--split-bin", (dir / "game.chd").string()}, dir / "mnt");
    ASSERT_TRUE(mount.mounted()) << mount.output();
    // Through the page cache the hunk takes the 4 KiB pages it touches with it; a reader that opens the file with
    // O_DIRECT gets every byte outside the hunk.
    const uint64_t hunkStart = 40 * 2352, hunkEnd = 48 * 2352, page = 4096;
    struct Read {
        int flags;
        uint64_t from, to;
        bool fails;
    };
    const std::vector<Read> reads = {
        {0, hunkStart + 100, hunkStart + 4000, true},
        {0, 0, hunkStart / page * page, false},
        {0, (hunkEnd + page - 1) / page * page, 300 * 2352, false},
        {O_DIRECT, 0, hunkStart, false},
        {O_DIRECT, hunkEnd, 300 * 2352, false},
        {O_DIRECT, hunkStart - 1, hunkStart + 1, true},
        {O_DIRECT, hunkEnd - 1, hunkEnd, true},
    };
    for (const Read& read : reads) {
        SCOPED_TRACE(std::to_string(read.from) + (read.flags ? " direct" : ""));
        const int fd = ::open((dir / "mnt" / "game (Track 2).bin").c_str(), O_RDONLY | read.flags);
        ASSERT_GE(fd, 0);
        std::vector<uint8_t> bytes(read.to - read.from);
        errno = 0;
        const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), off_t(read.from));
        ::close(fd);
        if (read.fails) {
            EXPECT_EQ(n, -1);
            EXPECT_EQ(errno, EIO);
            continue;
        }
        ASSERT_EQ(n, ssize_t(bytes.size()));
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), source.begin() + long(200 * 2352 + read.from)));
    }
    EXPECT_TRUE(readFile(dir / "mnt" / "game (Track 1).bin") ==
                std::vector<uint8_t>(source.begin(), source.begin() + 200 * 2352));
    EXPECT_EQ(mount.terminate(), 0);
    EXPECT_NE(mount.output().find("game (Track 2).bin: Track 2 (AUDIO): damaged at 00:00:40\u201300:00:48 (1 hunk)"),
              std::string::npos)
        << mount.output();
}

TEST_F(FuseMount, UnmountsOnSigtermWhileAReaderIsInTheMiddleOfAFile) {
    std::filesystem::create_directory(dir / "mnt");
    MountProcess mount({MountFixtures::chd("gdrom").string()}, dir / "mnt");
    ASSERT_TRUE(mount.mounted()) << mount.output();
    const int fd = ::open((dir / "mnt" / "gdrom03.bin").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The reader goes through the file again and again, dropping what the kernel keeps, so that every read
    // reaches the mount, until a read fails.
    std::atomic<uint64_t> bytesRead = 0;
    std::atomic<int> failure = 0;
    std::thread reader([&] {
        std::vector<uint8_t> buffer(4096);
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
            if (n < 0) {
                failure = errno;
                return;
            }
            bytesRead += uint64_t(n);
            at = n == 0 ? 0 : at + n;
            if (n == 0)
                ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        }
    });
    while (bytesRead < 100000)
        std::this_thread::yield();
    EXPECT_EQ(mount.terminate(), 0) << mount.output();
    reader.join();
    EXPECT_NE(failure, 0);
    EXPECT_FALSE(MountProcess::isMounted(dir / "mnt"));
    ::close(fd);
}

TEST_F(FuseMount, RefusesAMountPointThatIsNotAnEmptyFolder) {
    std::filesystem::create_directory(dir / "full");
    fixture::writeText(dir / "full" / "kept.txt", "mine");
    MountProcess mount({MountFixtures::chd("disk").string()}, dir / "full");
    EXPECT_EQ(mount.wait(), 1);
    EXPECT_NE(mount.output().find("is not empty; mount on an empty folder"), std::string::npos) << mount.output();
    EXPECT_EQ(fixture::readText(dir / "full" / "kept.txt"), "mine");
}

TEST_F(FuseMount, ReturnsOnceMountedInTheBackground) {
    // A blank in the mount point: the unmount command printed can be pasted into a shell as it is.
    const std::filesystem::path mnt = std::filesystem::absolute(dir / "my mnt");
    std::filesystem::create_directory(mnt);
    MountProcess mount({"--background", MountFixtures::chd("dvd").string()}, mnt);
    EXPECT_EQ(mount.wait(), 0) << mount.output();
    ASSERT_TRUE(MountProcess::isMounted(mnt));
    EXPECT_TRUE(std::filesystem::exists(mnt / "dvd.iso"));
    // A daemon has no terminal to press Ctrl-C in.
    EXPECT_NE(mount.output().find("Unmount with fusermount3 -u '" + mnt.string() + "'\n"), std::string::npos)
        << mount.output();
    EXPECT_EQ(fixture::run("fusermount3 -u " + fixture::quoted(mnt)), 0);
    EXPECT_FALSE(MountProcess::isMounted(mnt));
}

} // namespace
} // namespace tessaly
