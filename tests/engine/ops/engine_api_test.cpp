/*
 * Runs the engine's operations inside the test process on small discs in temporary folders, and
 * checks the JSON records they return, the files they leave and the callbacks they make. The
 * callbacks write to the global seen, which the fixture resets and connects before a test and
 * disconnects after it. makeCd supplies a CHD beside its sheet; making it is an engine operation
 * too, so tests that study progress clear the notes afterwards. Cancelling goes through
 * CallbackSlots, either from inside the progress callback or from a second thread.
 */
#include "ops/engine_api.h"

#include "../support/disc_fixture.h"
#include "../support/test_files.h"
#include "ops/callback_slots.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <thread>

namespace tessaly {
namespace {

using fixture::readFile;
using fixture::TempDir;
using fixture::writeFile;
using fixture::writeText;

nlohmann::json parse(const std::string& record) {
    return nlohmann::json::parse(record);
}

// What the callbacks saw; C callbacks carry no context, so it lives here.
struct Seen {
    // Taken by both callbacks and by the tests. A test must let go of it before it calls the
    // engine: progress arrives on the calling thread, which would then lock a std::mutex it
    // already holds.
    std::mutex lock;
    std::vector<std::pair<uint64_t, uint64_t>> progress;
    // Runs parallel to progress: the same index means the same report.
    std::vector<std::thread::id> progressThreads;
    std::vector<std::pair<int, std::string>> logs;
    // Compared with the number of reports noted so far: 0 cancels at the first, 1 at the second,
    // and a negative value never cancels.
    int cancelAfter = -1; // cancel on this progress report
};
Seen seen;

int32_t recordProgress(uint64_t done, uint64_t total) {
    std::lock_guard guard(seen.lock);
    seen.progress.emplace_back(done, total);
    seen.progressThreads.push_back(std::this_thread::get_id());
    // The current report is already counted. With cancelAfter 1 the first report gives 1 > 1 and
    // goes on, the second gives 2 > 1 and cancels.
    if (seen.cancelAfter >= 0 && static_cast<int>(seen.progress.size()) > seen.cancelAfter)
        CallbackSlots::cancelAll();
    // The answer is the same whether or not this report cancelled, so the stop is requested
    // through cancelAll alone.
    return 1;
}

void recordLog(int32_t level, const char* message) {
    std::lock_guard guard(seen.lock);
    // Building a std::string from a null pointer is undefined, so a null message is kept as an
    // empty one.
    seen.logs.emplace_back(level, message ? message : "");
}

class EngineApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard guard(seen.lock);
        seen.progress.clear();
        seen.progressThreads.clear();
        seen.logs.clear();
        // A test that ended early could otherwise hand its cancel point on to the next one.
        seen.cancelAfter = -1;
        CallbackSlots::setProgress(recordProgress);
        CallbackSlots::setLog(recordLog);
    }
    void TearDown() override {
        CallbackSlots::setProgress(nullptr);
        CallbackSlots::setLog(nullptr);
    }

    // A small CD made by the engine itself: data and audio in one BIN.
    std::filesystem::path makeCd(const TempDir& dir, const std::string& name = "disc") {
        const auto disc = fixture::DiscFixture::dataAndAudio(dir.path(), name);
        // The empty output path puts the CHD beside the sheet under the sheet's name, which the
        // returned path relies on.
        const auto record = parse(EngineApi::compress(disc.sheet.c_str(), "", "chdman", 0, 0, 0));
        // gtest's ASSERT macros need a function returning void, so a failure here is recorded and
        // the caller carries on.
        EXPECT_TRUE(record["success"]) << record.dump();
        return dir / (name + ".chd");
    }
};

TEST_F(EngineApiTest, ReportsProgressOnTheCallingThreadUpToTheTotal) {
    TempDir dir("progress");
    const auto chd = makeCd(dir);
    for (int operation = 0; operation < 3; ++operation) {
        {
            // makeCd and the previous round have reported progress as well; without clearing, the
            // first total read below would be theirs.
            std::lock_guard guard(seen.lock);
            seen.progress.clear();
            seen.progressThreads.clear();
        }
        TempDir out("progress-out");
        const std::string record =
            operation == 0   ? EngineApi::hash(chd.c_str(), "")
            : operation == 1 ? EngineApi::extract(chd.c_str(), out.path().c_str(), 1, 0)
                             : EngineApi::compress((dir / "disc.cue").c_str(), out.path().c_str(), "auto", 0, 0, 0);
        ASSERT_TRUE(parse(record)["success"]) << record;
        // Locked only once the operation has returned, and released at the end of the round,
        // before the next one starts.
        std::lock_guard guard(seen.lock);
        ASSERT_FALSE(seen.progress.empty());
        // The first report sets the yardstick: the total must not change while the operation runs.
        const uint64_t total = seen.progress.front().second;
        EXPECT_GT(total, 0u);
        for (size_t i = 0; i < seen.progress.size(); ++i) {
            EXPECT_EQ(seen.progress[i].second, total);
            EXPECT_EQ(seen.progressThreads[i], std::this_thread::get_id());
            if (i > 0) {
                // Equal neighbours are allowed; only a step backwards fails.
                EXPECT_GE(seen.progress[i].first, seen.progress[i - 1].first);
            }
        }
        EXPECT_EQ(seen.progress.back().first, total) << operation;
    }
}

TEST_F(EngineApiTest, CancelEndsTheRunningOperationAndLeavesNothing) {
    TempDir dir("cancel");
    const auto chd = makeCd(dir);
    struct Case {
        const char* name;
        // Kept as a callable rather than a finished record because each case runs twice, first
        // cancelled and then undisturbed.
        std::function<std::string(const TempDir&)> call;
    };
    const std::vector<Case> cases = {
        {"extract",
         [&](const TempDir& out) {
             return EngineApi::extract(chd.c_str(), out.path().c_str(), 1, 1);
         }},
        {"hash",
         [&](const TempDir&) {
             return EngineApi::hash(chd.c_str(), "sha1,md5");
         }},
        {"compress",
         [&](const TempDir& out) {
             return EngineApi::compress((dir / "disc.cue").c_str(), out.path().c_str(), "best", 0, 0, 1);
         }},
    };
    for (const Case& c : cases) {
        TempDir out("cancel-out");
        {
            std::lock_guard guard(seen.lock);
            // Cancels at the second report, so the operation is under way by then and the result
            // does not hang on thread timing.
            seen.cancelAfter = 1;
            seen.progress.clear();
        }
        const auto cancelled = parse(c.call(out));
        EXPECT_FALSE(cancelled["success"]) << c.name;
        EXPECT_EQ(cancelled["error"], "Cancelled") << c.name;
        // Partial output has to be gone. The hash case never receives the folder, so there it is
        // empty anyway.
        EXPECT_TRUE(out.list().empty()) << c.name;
        {
            std::lock_guard guard(seen.lock);
            seen.cancelAfter = -1;
        }
        // An operation started after the cancel is not affected.
        const auto again = parse(c.call(out));
        EXPECT_TRUE(again["success"]) << c.name << again.dump();
    }
}

TEST_F(EngineApiTest, CancelFromAnotherThreadStopsAnOperationInFlight) {
    TempDir dir("cancel-thread");
    const auto chd = makeCd(dir);
    TempDir out("cancel-thread-out");
    std::atomic<bool> started{false};
    std::thread canceller;
    {
        std::lock_guard guard(seen.lock);
        seen.progress.clear();
    }
    canceller = std::thread([&started] {
        // Holds the cancel back until the main thread is about to call compress.
        while (!started)
            std::this_thread::yield();
        CallbackSlots::cancelAll();
    });
    started = true;
    const auto record = parse(EngineApi::compress((dir / "disc.cue").c_str(), out.path().c_str(), "best", 0, 0, 1));
    // A std::thread that is still joinable when destroyed ends the program, so it is joined before
    // the record is judged.
    canceller.join();
    // The cancel may land before the operation starts (then it is not affected) or while it runs.
    if (!record["success"]) {
        EXPECT_EQ(record["error"], "Cancelled");
        EXPECT_TRUE(out.list().empty());
    }
}

// Blocks inside the log callback until released, to check that replacing it waits.
std::atomic<bool> logEntered{false}, logRelease{false}, logFinished{false};
void blockingLog(int32_t, const char*) {
    // logEntered tells the test that a call is inside the callback. logFinished is set only after
    // the release, so seeing it true proves that the call got past its wait.
    logEntered = true;
    while (!logRelease)
        std::this_thread::yield();
    logFinished = true;
}

TEST_F(EngineApiTest, ReplacingACallbackWaitsForItsRunningCalls) {
    // These flags are globals, so a repeated run would otherwise start with the values of the last
    // one.
    logEntered = logRelease = logFinished = false;
    CallbackSlots::setLog(blockingLog);
    std::thread caller([] { CallbackSlots::log(1, "message"); });
    // Until the callback has been entered there is no running call for the setter to wait for.
    while (!logEntered)
        std::this_thread::yield();
    std::atomic<bool> finishedWhenSetterReturned{false};
    std::thread setter([&] {
        CallbackSlots::setLog(nullptr);
        // Read directly after setLog returns: true means that the blocked call had finished by
        // then.
        finishedWhenSetterReturned = logFinished.load();
    });
    // Must come before the joins. The caller spins until this is set and the setter waits for the
    // caller's callback, so joining first would never return.
    logRelease = true;
    setter.join();
    caller.join();
    EXPECT_TRUE(finishedWhenSetterReturned);
}

TEST_F(EngineApiTest, FailuresNameTheFileAndTheProblem) {
    TempDir dir("failures");
    writeText(dir / "notes.chd", "this is not a CHD at all, just some text that is long enough to have a header");
    std::filesystem::create_directories(dir / "folder.chd");
    const auto chd = makeCd(dir);
    const auto bytes = readFile(chd);
    // Keeps the first half of a good CHD, so the file begins like a real one and breaks off later.
    writeFile(dir / "cut.chd", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    auto corrupt = bytes;
    // XOR with a nonzero value always changes a byte, so the damage is certain whatever the file
    // holds there.
    corrupt[bytes.size() / 2] ^= 0x55;
    corrupt[bytes.size() / 2 + 1] ^= 0x55;
    writeFile(dir / "corrupt.chd", corrupt);

    struct Case {
        // The engine calls run while the table is being built; the loop below only judges their
        // records.
        std::string record;
        std::string error;
    };
    const std::vector<Case> cases = {
        {EngineApi::read((dir / "missing.chd").c_str()), "missing.chd: File not found"},
        {EngineApi::read((dir / "folder.chd").c_str()), "folder.chd: Is a folder, not a file"},
        {EngineApi::read((dir / "notes.chd").c_str()), "notes.chd: Not a CHD file"},
        {EngineApi::read(""), "No input file was given"},
        {EngineApi::read(nullptr), "No input file was given"},
        {EngineApi::hash(chd.c_str(), "sha1,sha3"), "disc.chd: Unknown hash algorithm \"sha3\""},
        {EngineApi::hash((dir / "corrupt.chd").c_str(), "sha1"), "corrupt.chd: The CHD is damaged: 1 of "},
        {EngineApi::extract((dir / "corrupt.chd").c_str(), (dir / "corrupt-out").c_str(), 0, 0), "corrupt.chd: Hunk"},
        {EngineApi::extract((dir / "cut.chd").c_str(), (dir / "cut-out").c_str(), 0, 0), "cut.chd: "},
    };
    for (const Case& c : cases) {
        const auto record = parse(c.record);
        EXPECT_FALSE(record["success"]) << c.record;
        // rfind with position 0 matches only at the start, so c.error is a prefix. Details that
        // may vary can be left off, as in "damaged: 1 of ".
        EXPECT_EQ(std::string(record["error"]).rfind(c.error, 0), 0u) << record["error"] << " vs " << c.error;
    }
    // A failed extraction must not leave the output folder it was given.
    EXPECT_FALSE(std::filesystem::exists(dir / "corrupt-out"));
    EXPECT_FALSE(std::filesystem::exists(dir / "cut-out"));
}

TEST_F(EngineApiTest, ExtractNeverReplacesAFile) {
    TempDir dir("exists");
    const auto chd = makeCd(dir, "game");
    TempDir out("exists-out");
    // Occupies the name of just one of the files the extraction would write.
    writeText(out / "game (Track 2).bin", "mine");
    const auto record = parse(EngineApi::extract(chd.c_str(), out.path().c_str(), 1, 0));
    EXPECT_FALSE(record["success"]);
    EXPECT_NE(std::string(record["error"]).find("game (Track 2).bin\" already exists"), std::string::npos)
        << record.dump();
    // One clash stops the whole extraction: no other track and no sheet may appear beside the file
    // that was there.
    EXPECT_EQ(out.list(), std::vector<std::string>{"game (Track 2).bin"});
    EXPECT_EQ(fixture::readText(out / "game (Track 2).bin"), "mine");
}

TEST_F(EngineApiTest, CompressRefusesWhatItCannotUseAndLeavesNothing) {
    TempDir dir("refuse");
    const auto chd = makeCd(dir, "game");
    writeText(dir / "lone.bin", "data");
    writeText(dir / "notes.txt", "text");
    writeText(dir / "empty.cue", "REM nothing\n");
    writeText(dir / "gone.cue", "FILE \"gone.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    // The unsupported track type stands on the sheet's second line, the line number the expected
    // error quotes.
    writeText(dir / "bad.cue", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE3/2352\n    INDEX 01 00:00:00\n");
    // 3000 is not a multiple of the 2048-byte DVD sector, so this image is refused. The next one
    // has 4096 bytes, two whole sectors, and so gets as far as the codec check.
    writeFile(dir / "odd.iso", std::vector<uint8_t>(3000, 1));
    writeFile(dir / "small.iso", std::vector<uint8_t>(4096, 1));
    const std::string cue = (dir / "game.cue").string();
    TempDir out("refuse-out");
    writeText(out / "taken.chd", "keep me");

    struct Case {
        std::string input;
        std::string output;
        std::string codec;
        int32_t hunk;
        int32_t unit;
        std::string error;
    };
    // An empty output means beside the input. Rows that use game.cue start from a good sheet, so
    // the refusal comes from the argument under test. A hunk of 5000 falls between 2 x 2448 = 4896
    // and 3 x 2448 = 7344; 2448 x 1000 is an exact multiple and is refused all the same, so being
    // a multiple is not enough.
    const std::vector<Case> cases = {
        {(dir / "lone.bin").string(), "", "", 0, 0, "lone.bin: a bin file holds no track list"},
        {(dir / "notes.txt").string(), "", "", 0, 0, "notes.txt: Unsupported input"},
        {(dir / "empty.cue").string(), "", "", 0, 0, "empty.cue: the sheet lists no tracks"},
        {(dir / "gone.cue").string(), "", "", 0, 0, "gone.cue: track file \"gone.bin\" is missing"},
        {(dir / "bad.cue").string(), "", "", 0, 0, "bad.cue: line 2: track type MODE3/2352 is not supported"},
        {(dir / "odd.iso").string(), "", "", 0, 0, "odd.iso: not a DVD image"},
        {cue, (out / "taken.chd").string(), "", 0, 0, "game.cue: \"" + (out / "taken.chd").string() + "\" already"},
        {cue, out.path().string(), "lzma,brotli", 0, 0, "game.cue: Unknown codec \"brotli\""},
        {cue, out.path().string(), "huff", 0, 0, "game.cue: Codec \"huff\" cannot be used for CD or GD-ROM media"},
        {(dir / "small.iso").string(), out.path().string(), "zstd,lzma,zlib,flac,huff", 0, 0,
         "small.iso: At most four codecs"},
        {cue, out.path().string(), "", 5000, 0, "game.cue: Hunk size 5000 must be a multiple of the unit size"},
        {cue, out.path().string(), "", 2448 * 1000, 0, "game.cue: Hunk size 2448000 must be a multiple"},
        {cue, out.path().string(), "", 0, 2048, "game.cue: Unit size 2048 does not fit this media"},
    };
    for (const Case& c : cases) {
        const auto record =
            parse(EngineApi::compress(c.input.c_str(), c.output.c_str(), c.codec.c_str(), c.hunk, c.unit, 0));
        // Ends the test on an unexpected success, since such a record may have no error text to
        // compare.
        ASSERT_FALSE(record["success"]) << c.error;
        EXPECT_EQ(std::string(record["error"]).rfind(c.error, 0), 0u) << record["error"] << "\nexpected " << c.error;
    }
    // Several rows aimed at this folder; none may add a file or touch the one already there.
    EXPECT_EQ(out.list(), std::vector<std::string>{"taken.chd"});
    EXPECT_EQ(fixture::readText(out / "taken.chd"), "keep me");
    // The CHD beside the sheet already holds this disc: nothing to do.
    const auto skipped = parse(EngineApi::compress(cue.c_str(), "", "", 0, 0, 0));
    EXPECT_TRUE(skipped["success"]) << skipped.dump();
    // A skip counts as success and still reports the path of the existing CHD.
    EXPECT_TRUE(skipped["skipped"]);
    EXPECT_EQ(skipped["output_path"], chd.string());
    // Rows with an empty output would have written here, so a stray file such as small.chd would
    // show up in this list.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"bad.cue", "empty.cue", "game.bin", "game.chd", "game.cue",
                                                    "gone.cue", "lone.bin", "notes.txt", "odd.iso", "small.iso"}));
}

TEST_F(EngineApiTest, CompressNamesItsOutputAndLogsItsChoices) {
    TempDir dir("naming");
    makeCd(dir, "game");
    TempDir out("naming-out");
    struct Case {
        std::string output;
        std::filesystem::path expected;
    };
    // An existing folder takes the sheet's name plus .chd, a path ending in .chd in either case is
    // the file itself, and another path is a folder to be created.
    const std::vector<Case> cases = {
        {out.path().string(), out / "game.chd"},
        {(out / "named.CHD").string(), out / "named.CHD"},
        {(out / "new folder").string(), out / "new folder" / "game.chd"},
    };
    for (const Case& c : cases) {
        const auto record = parse(EngineApi::compress((dir / "game.cue").c_str(), c.output.c_str(), "zstd", 0, 0, 0));
        ASSERT_TRUE(record["success"]) << record.dump();
        EXPECT_EQ(record["output_path"], c.expected.string());
        EXPECT_TRUE(std::filesystem::exists(c.expected));
        // The general name "zstd" is turned into the CD variant because the input is a CD.
        EXPECT_EQ(record["codec_used"], "cdzs");
        EXPECT_GT(record["compression_ratio"].get<double>(), 0.0);
        EXPECT_NE(std::string(record["formatted"]).find("CD Zstandard"), std::string::npos);
    }
    std::lock_guard guard(seen.lock);
    bool warned = false;
    // The notes reach back to SetUp and include those from makeCd; one matching message is enough.
    for (const auto& [level, message] : seen.logs)
        warned = warned || (message.find("game.cue: ") == 0 && message.find("MAME 0.262") != std::string::npos);
    EXPECT_TRUE(warned);
}

} // namespace
} // namespace tessaly
