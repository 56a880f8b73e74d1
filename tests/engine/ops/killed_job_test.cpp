// A job killed at any instant leaves the folder it writes into as it was: outputs have no name until they are
// whole, and archive members are unpacked into files that have none at all. Where the file system has no unnamed
// files (forced here by refusing O_TMPFILE in the child), a killed job leaves only hidden temporaries that nobody
// holds, which the next job writing into the folder sweeps once they are a minute old.
#include "../support/archive_files.h"
#include "../support/disc_fixture.h"
#include "../support/log_recorder.h"
#include "../support/test_files.h"
#include "common/temporary_files.h"
#include "ops/callback_slots.h"
#include "ops/engine_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <fcntl.h>
#include <functional>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <map>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tessaly {
namespace {

using fixture::readFile;
using fixture::TempDir;
using Contents = std::map<std::string, std::vector<uint8_t>>;

// From here on, this process's file systems have no unnamed files: opening with O_TMPFILE fails as it does on
// those that lack it.
bool refuseUnnamedFiles() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_TMPFILE & ~O_DIRECTORY, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {sizeof filter / sizeof filter[0], filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

int progressReports = 0;
int killAtReport = 0;

int32_t killAtProgress(uint64_t, uint64_t) {
    if (++progressReports == killAtReport)
        ::kill(::getpid(), SIGKILL);
    return 1;
}

// Runs `job` in a child: killed after `delay`, or by itself at its `report`-th progress report (when > 0).
// Returns true when the child was killed (false: it finished first).
bool runKilled(const std::function<void()>& job, bool named, std::chrono::microseconds delay, int report = 0) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (named && !refuseUnnamedFiles())
            ::_exit(77);
        progressReports = 0;
        killAtReport = report;
        CallbackSlots::setProgress(report > 0 ? killAtProgress : nullptr);
        job();
        ::_exit(0);
    }
    if (report == 0) {
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        ADD_FAILURE() << "could not refuse unnamed files";
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

Contents contentsOf(const TempDir& dir) {
    Contents contents;
    for (const std::string& name : dir.list())
        contents[name] = readFile(dir / name);
    return contents;
}

// Ages a temporary past the minute a sweep waits.
void age(const std::filesystem::path& file) {
    const timespec times[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

struct Job {
    const char* name;
    std::function<void(const TempDir& dir)> prepare; // the folder's contents before the job
    std::function<void(const TempDir& dir)> run;
    std::vector<std::string> outputs; // in the order they are published: a sheet last
};

// After a killed job: what was there before is untouched; of the outputs, only whole ones, and a sheet only with
// every file before it; with named temporaries, hidden ones nobody holds, which a sweep removes. Then the folder
// is put back as it was.
void expectNothingHalfDone(const TempDir& dir, const Contents& before, const Contents& whole, const Job& job,
                           bool named, size_t& temporaries, size_t& published) {
    Contents after = contentsOf(dir);
    std::vector<std::filesystem::path> left;
    for (const auto& [name, bytes] : after) {
        if (before.count(name)) {
            EXPECT_TRUE(bytes == before.at(name)) << name << " changed";
        } else if (whole.count(name)) {
            EXPECT_TRUE(bytes == whole.at(name)) << name << " is not whole";
            ++published;
            left.push_back(dir / name);
        } else if (named && TemporaryFiles::isTemporaryName(name)) {
            ++temporaries;
            age(dir / name);
        } else {
            ADD_FAILURE() << name << " was left behind";
            left.push_back(dir / name);
        }
    }
    const bool sheet = after.count(job.outputs.back()) > 0;
    for (size_t i = 0; i + 1 < job.outputs.size(); ++i)
        EXPECT_TRUE(!sheet || after.count(job.outputs[i])) << "the sheet came before " << job.outputs[i];
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    TemporaryFiles::sweep(folder);
    ::close(folder);
    for (const auto& path : left)
        std::filesystem::remove(path);
    EXPECT_EQ(contentsOf(dir), before) << "a temporary was not swept";
}

TEST(KilledJob, LeavesTheFolderAsItWas) {
    if (!fixture::haveArchivers())
        GTEST_SKIP() << "zip and 7z are not installed";
    TempDir src("killed-src");
    const auto disc = fixture::DiscFixture::dataAndAudio(src.path(), "game");
    ASSERT_TRUE(nlohmann::json::parse(EngineApi::compress(disc.sheet.c_str(), "", "cdzl", 0, 0, 0))["success"]);
    // 7-Zip stores the sheet after its track, so create unpacks the track beside the CHD it writes.
    fixture::pack(src / "game.7z", src.path(), {"game.cue", "game.bin"});
    const auto copy = [&src](const TempDir& dir, const std::string& name) {
        std::filesystem::copy_file(src / name, dir / name);
    };
    const Job jobs[] = {
        {"create",
         [&](const TempDir& d) { copy(d, "game.cue"), copy(d, "game.bin"); },
         [](const TempDir& d) { EngineApi::compress((d / "game.cue").c_str(), "", "cdzl", 0, 0, 0); },
         {"game.chd"}},
        {"extract",
         [&](const TempDir& d) { copy(d, "game.chd"); },
         [](const TempDir& d) { EngineApi::extract((d / "game.chd").c_str(), "", 1, 0); },
         {"game (Track 1).bin", "game (Track 2).bin", "game.cue"}},
        {"archive_create",
         [&](const TempDir& d) { copy(d, "game.7z"); },
         [](const TempDir& d) { EngineApi::compress((d / "game.7z").c_str(), "", "cdzl", 0, 0, 0); },
         {"game.chd"}},
    };
    for (const bool named : {false, true})
        for (const Job& job : jobs) {
            SCOPED_TRACE(std::string(job.name) + (named ? ", named temporaries" : ""));
            TempDir dir("killed");
            job.prepare(dir);
            const Contents before = contentsOf(dir);
            // The whole outputs, and how long a whole job takes in a child.
            const auto started = std::chrono::steady_clock::now();
            EXPECT_FALSE(runKilled([&] { job.run(dir); }, named, std::chrono::seconds(60), 1 << 30));
            const auto took =
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
            Contents whole;
            for (const auto& [name, bytes] : contentsOf(dir))
                if (!before.count(name))
                    whole[name] = bytes;
            ASSERT_EQ(whole.size(), job.outputs.size());
            for (const auto& [name, bytes] : whole)
                std::filesystem::remove(dir / name);

            size_t killed = 0, temporaries = 0, published = 0;
            constexpr int points = 12;
            for (int point = 0; point < points; ++point) {
                killed += runKilled([&] { job.run(dir); }, named, took * point / points);
                expectNothingHalfDone(dir, before, whole, job, named, temporaries, published);
            }
            for (int report = 1; report <= 4; ++report) {
                killed += runKilled([&] { job.run(dir); }, named, {}, report);
                expectNothingHalfDone(dir, before, whole, job, named, temporaries, published);
            }
            EXPECT_GT(killed, 8u);
            std::printf("%s%s: %zu of %d runs killed; %zu named temporaries and %zu whole outputs left\n", job.name,
                        named ? " (named temporaries)" : "", killed, points + 4, temporaries, published);
            if (!named) {
                EXPECT_EQ(temporaries, 0u);
            }
        }
}

// A sweep removes this program's temporaries that nobody holds and that are a minute old: not a fresh one, not
// one a live job holds, and nothing else; a job writing named temporaries into the folder sweeps it and says so
// once. A job that has unnamed files lists no folder: a job of thousands of discs into one folder would list it
// once per disc.
TEST(KilledJob, LaterJobsSweepOnlyDeadTemporaries) {
    TempDir src("sweep-src");
    const auto disc = fixture::DiscFixture::dataAndAudio(src.path(), "game");
    ASSERT_TRUE(nlohmann::json::parse(EngineApi::compress(disc.sheet.c_str(), "", "cdzl", 0, 0, 0))["success"]);
    TempDir dir("sweep");
    std::filesystem::copy_file(src / "game.chd", dir / "game.chd");
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string dead, fresh, live;
    for (std::string* name : {&dead, &fresh, &live}) {
        const int fd = TemporaryFiles::createNamed(folder, *name);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "left", 4), 4);
        if (name != &live)
            ::close(fd); // the lock goes with it, as with a killed process
        if (name != &fresh)
            age(dir / *name);
    }
    const std::string others[] = {".tessaly-unpack-abcdef", ".tessaly-0123", ".tessaly-0123456789ABCDEF"};
    for (const std::string& other : others) {
        fixture::writeText(dir / other, "theirs");
        age(dir / other);
    }

    TempDir unnamed("sweep-unnamed");
    const auto first =
        nlohmann::json::parse(EngineApi::extract((dir / "game.chd").c_str(), unnamed.path().c_str(), 1, 0));
    ASSERT_TRUE(first["success"]) << first.dump();
    EXPECT_TRUE(std::filesystem::exists(dir / dead)) << "an extract elsewhere, with unnamed files, lists no folder";

    const pid_t child = ::fork();
    if (child == 0) {
        if (!refuseUnnamedFiles())
            ::_exit(77);
        fixture::LogRecorder log;
        const auto record = nlohmann::json::parse(EngineApi::extract((dir / "game.chd").c_str(), "", 1, 0));
        const bool said = log.contains("Removed 1 temporary file (4 bytes) that an interrupted job left in \"" +
                                       dir.path().string() + "\"");
        ::_exit(record["success"] && said ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "seccomp filters are not allowed here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the extract succeeded and said what it swept";
    EXPECT_FALSE(std::filesystem::exists(dir / dead));
    EXPECT_TRUE(std::filesystem::exists(dir / fresh));
    EXPECT_TRUE(std::filesystem::exists(dir / live));
    for (const std::string& other : others)
        EXPECT_TRUE(std::filesystem::exists(dir / other)) << other;
    ::close(folder);
}

} // namespace
} // namespace tessaly
