// What operations flush before they publish: each file's data before the link or rename that gives it its name,
// and the folder after the last, so that after a power cut a published name never stands for an empty file.
#include "../support/disc_fixture.h"
#include "../support/test_files.h"
#include "ops/engine_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dlfcn.h>
#include <functional>
#include <mutex>
#include <stdio.h>
#include <unistd.h>

namespace {

// The engine is linked into this test program, so these definitions stand in for the C library's: they note each
// call, by the path of the file or folder it concerns, and pass it on.
std::mutex noted;
std::vector<std::string> calls;

std::string pathOf(int fd) {
    char path[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    return n > 0 ? std::string(path, size_t(n)) : "?";
}

void note(const std::string& call) {
    std::lock_guard lock(noted);
    calls.push_back(call);
}

} // namespace

extern "C" int fsync(int fd) {
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    note("sync " + pathOf(fd));
    return real(fd);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept {
    static const auto real =
        reinterpret_cast<int (*)(int, const char*, int, const char*, unsigned)>(::dlsym(RTLD_NEXT, "renameat2"));
    note("name " + pathOf(fromDir) + "/" + from + " " + pathOf(toDir) + "/" + to);
    return real(fromDir, from, toDir, to, flags);
}

// An unnamed file is named by a link to its descriptor's entry in /proc (or to the descriptor itself).
extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept {
    static const auto real =
        reinterpret_cast<int (*)(int, const char*, int, const char*, int)>(::dlsym(RTLD_NEXT, "linkat"));
    const std::string source = from;
    const std::string proc = "/proc/self/fd/";
    const std::string file = source.rfind(proc, 0) == 0 ? pathOf(std::stoi(source.substr(proc.size())))
                             : source.empty()           ? pathOf(fromDir)
                                                        : pathOf(fromDir) + "/" + source;
    note("name " + file + " " + pathOf(toDir) + "/" + to);
    return real(fromDir, from, toDir, to, flags);
}

namespace tessaly {
namespace {

using fixture::TempDir;

// Where a call was noted; fails the test when it was not.
size_t position(const std::string& call) {
    std::lock_guard lock(noted);
    const size_t at = size_t(std::find(calls.begin(), calls.end(), call) - calls.begin());
    EXPECT_LT(at, calls.size()) << "not called: " << call;
    return at;
}

// The call that gave `file` its name.
std::string renameTo(const std::string& file) {
    std::lock_guard lock(noted);
    for (const auto& call : calls)
        if (call.rfind("name ", 0) == 0 && call.size() > file.size() + 1 &&
            call.compare(call.size() - file.size() - 1, std::string::npos, " " + file) == 0)
            return call;
    ADD_FAILURE() << "not renamed: " << file;
    return "";
}

struct Case {
    const char* name;
    std::function<std::string(const fixture::DiscFiles& disc, const TempDir& out)> call;
    size_t files;
};

TEST(Durability, FilesAreFlushedBeforeTheyAreNamedAndTheFolderAfter) {
    TempDir dir("durability");
    const auto disc = fixture::DiscFixture::dataAndAudio(dir.path(), "game");
    ASSERT_TRUE(nlohmann::json::parse(EngineApi::compress(disc.sheet.c_str(), "", "cdzl", 0, 0, 0))["success"]);
    const auto chd = dir / "game.chd";
    const Case cases[] = {
        {"create",
         [](const auto& d, const TempDir& out) {
             return EngineApi::compress(d.sheet.c_str(), out.path().c_str(), "cdzl", 0, 0, 0);
         },
         1},
        {"extract",
         [&](const auto&, const TempDir& out) { return EngineApi::extract(chd.c_str(), out.path().c_str(), 1, 0); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out("durability-out");
        {
            std::lock_guard lock(noted);
            calls.clear();
        }
        const auto record = nlohmann::json::parse(c.call(disc, out));
        ASSERT_TRUE(record["success"]) << record.dump();
        const std::vector<std::string> published =
            record.contains("files") ? record["files"].get<std::vector<std::string>>()
                                     : std::vector<std::string>{record["output_path"].get<std::string>()};
        ASSERT_EQ(published.size(), c.files);
        size_t lastRename = 0;
        for (const std::string& file : published) {
            const std::string rename = renameTo(file);
            if (rename.empty())
                continue;
            const std::string temporary = rename.substr(5, rename.size() - file.size() - 6);
            EXPECT_LT(position("sync " + temporary), position(rename)) << file;
            lastRename = std::max(lastRename, position(rename));
        }
        // The last name given is the sheet (or the only file); the folder is flushed after it.
        EXPECT_EQ(renameTo(published.back()), calls.at(lastRename));
        EXPECT_LT(lastRename, position("sync " + out.path().string()));
    }
}

} // namespace
} // namespace tessaly
