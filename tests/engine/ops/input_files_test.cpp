// Inputs that are not regular files are refused at once and by name: a FIFO named like a CHD, a sheet or a
// track would otherwise hold the operation in open() beyond the reach of cancel.
#include "../support/disc_fixture.h"
#include "../support/test_files.h"
#include "ops/engine_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {
namespace {

using fixture::TempDir;
using fixture::writeText;

// Each case runs one EngineApi operation on an input that is a FIFO, or on a sheet whose track is
// one, and expects a JSON record with an exact error and an empty output folder. The call runs on
// its own thread while the test waits with a time limit. If it is stuck, the test opens the FIFOs
// itself until the call returns, so one hang fails its case and the rest still run.
struct Case {
    std::string input;
    std::function<std::string(const std::string& input, const std::string& out)> call;
    std::string error;
};

std::string compress(const std::string& input, const std::string& out) {
    return EngineApi::compress(input.c_str(), out.c_str(), "cdzl", 0, 0, 0);
}

TEST(InputFiles, FifosAreRefusedWithoutWaiting) {
    TempDir dir("fifo");
    const auto disc = fixture::DiscFixture::dataAndAudio(dir.path(), "disc");
    std::vector<std::filesystem::path> fifos;
    for (const char* name : {"x.chd", "x.cue", "x.gdi", "x.iso", "x.zip", "pipe.bin"}) {
        fifos.push_back(dir / name);
        ASSERT_EQ(::mkfifo(fifos.back().c_str(), 0600), 0);
    }
    // Both sheets are regular files, so the refusal has to come from checking the track they name.
    writeText(dir / "track.cue", "FILE \"pipe.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    writeText(dir / "track.gdi", "1\n1 0 4 2352 pipe.bin 0\n");
    // Reading and hashing take no output folder; the unnamed second parameter only makes the
    // lambda fit Case::call.
    const auto read = [](const std::string& input, const std::string&) {
        return EngineApi::read(input.c_str());
    };
    const auto hash = [](const std::string& input, const std::string&) {
        return EngineApi::hash(input.c_str(), "");
    };
    const auto extract = [](const std::string& input, const std::string& out) {
        return EngineApi::extract(input.c_str(), out.c_str(), 1, 0);
    };
    const std::vector<Case> cases = {
        {"x.chd", read, "x.chd: Not a regular file"},
        {"x.chd", hash, "x.chd: Not a regular file"},
        {"x.chd", extract, "x.chd: Not a regular file"},
        {"x.chd", compress, "x.chd: Not a regular file"},
        {"x.cue", compress, "x.cue: Not a regular file"},
        {"x.gdi", compress, "x.gdi: Not a regular file"},
        {"x.iso", compress, "x.iso: Not a regular file"},
        {"x.zip", hash, "x.zip: Not a regular file"},
        {"x.zip", compress, "x.zip: Not a regular file"},
        {"track.cue", compress, "track.cue: track file \"pipe.bin\" is not a regular file"},
        {"track.gdi", compress, "track.gdi: track file \"pipe.bin\" is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TempDir out("fifo-out");
        // The async policy is essential: a deferred call would never become ready, and the loop
        // below would spin forever.
        auto pending = std::async(std::launch::async, c.call, (dir / c.input).string(), out.path().string());
        // Not a speed check: a call still blocked after this long is stuck, and the FIFOs are opened for writing
        // to set it free.
        if (pending.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "blocked in open()";
            // A nonblocking open for writing fails while a FIFO has no reader and succeeds once
            // the call is blocked opening it, which releases that call; closing then gives it end
            // of file. This repeats because the call may open a FIFO again, and get() below would
            // otherwise wait forever.
            while (pending.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
                for (const auto& fifo : fifos)
                    if (const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0)
                        ::close(fd);
        }
        const auto record = nlohmann::json::parse(pending.get());
        EXPECT_FALSE(record["success"]);
        // A record without an error yields an empty string here, which shows as a mismatch.
        EXPECT_EQ(record.value("error", ""), c.error);
        EXPECT_TRUE(out.list().empty());
    }
}

} // namespace
} // namespace tessaly
