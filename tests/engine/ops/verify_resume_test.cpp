// A new CHD is read back before it is published, and a create whose CHD already holds the disc is skipped.
#include "../support/disc_fixture.h"
#include "../support/test_files.h"
#include "ops/callback_slots.h"
#include "ops/compress_operation.h"
#include "ops/engine_api.h"
#include "ops/operation_context.h"
#include "util/error.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <unistd.h>

namespace tessaly {
namespace {

using fixture::DiscFixture;
using fixture::readFile;
using fixture::TempDir;

nlohmann::json compress(const std::filesystem::path& input, const std::filesystem::path& output,
                        const char* codec = "chdman") {
    return nlohmann::json::parse(EngineApi::compress(input.c_str(), output.c_str(), codec, 0, 0, 0));
}

// Where the written CHD is damaged before it is read back: in the hunks, in the map at its end, and the stored
// data SHA-1 in the header.
enum class Damage { Hunks, Map, HeaderSha1 };

class VerifyAfterWrite : public ::testing::TestWithParam<Damage> {};

TEST_P(VerifyAfterWrite, CatchesACHDDamagedBeforeItIsReadBackAndPublishesNothing) {
    TempDir dir("verify-damage");
    const auto disc = DiscFixture::mixedMode(dir.path());
    const auto before = dir.list();
    CompressOptions options;
    options.output = dir / "out.chd";
    const Damage damage = GetParam();
    options.afterWrite = [damage](int file) {
        const off_t size = ::lseek(file, 0, SEEK_END);
        const off_t at = damage == Damage::Hunks ? size / 2 : damage == Damage::Map ? size - 3 : 64;
        uint8_t byte = 0;
        ASSERT_EQ(::pread(file, &byte, 1, at), 1);
        byte ^= 0x5A;
        ASSERT_EQ(::pwrite(file, &byte, 1, at), 1);
    };
    OperationContext context("Mixed Game.cue");
    try {
        CompressOperation::run(disc.sheet, options, context);
        FAIL() << "the damage was not noticed";
    } catch (const Error& error) {
        EXPECT_NE(error.message().find("the new CHD does not read back as written"), std::string::npos)
            << error.message();
    }
    EXPECT_EQ(dir.list(), before);

    // The same without the damage is published, read back.
    options.afterWrite = nullptr;
    const auto record = CompressOperation::run(disc.sheet, options, context);
    EXPECT_TRUE(record["verified"]);
    EXPECT_TRUE(std::filesystem::exists(dir / "out.chd"));
}

INSTANTIATE_TEST_SUITE_P(Damages, VerifyAfterWrite, ::testing::Values(Damage::Hunks, Damage::Map, Damage::HeaderSha1));

TEST(Resume, SkipsACHDThatHoldsTheDiscAndNeverTouchesAnotherFile) {
    TempDir dir("resume-skip");
    const auto disc = DiscFixture::mixedMode(dir.path());
    std::filesystem::create_directories(dir / "out");
    auto record = compress(disc.sheet, dir / "out");
    ASSERT_TRUE(record["success"]) << record.dump();
    EXPECT_FALSE(record["skipped"]);
    const auto made = readFile(dir / "out" / "Mixed Game.chd");

    // Another target still holds the same data: the data SHA-1 decides, not the codecs.
    for (const char* codec : {"chdman", "best", "fpga;verify=0"}) {
        record = compress(disc.sheet, dir / "out", codec);
        ASSERT_TRUE(record["success"]) << record.dump();
        EXPECT_TRUE(record["skipped"]);
        EXPECT_EQ(record["formatted"].get<std::string>().substr(0, 47),
                  "Skipped: Mixed Game.chd already holds this disc");
        EXPECT_EQ(record["output_path"], (dir / "out" / "Mixed Game.chd").string());
        EXPECT_EQ(record["data_sha1"].get<std::string>().size(), 40u);
    }
    EXPECT_EQ(readFile(dir / "out" / "Mixed Game.chd"), made);

    // Another disc, or no CHD at all, under that name: an error, and the file stays as it was.
    const auto other = DiscFixture::dataAndAudio(dir.path(), "Other");
    ASSERT_TRUE(compress(other.sheet, dir / "other.chd")["success"]);
    for (const auto& stranger : {readFile(dir / "other.chd"), std::vector<uint8_t>(5000, 'x')}) {
        fixture::writeFile(dir / "out" / "Mixed Game.chd", stranger);
        record = compress(disc.sheet, dir / "out");
        EXPECT_FALSE(record["success"]);
        EXPECT_NE(record["error"].get<std::string>().find("already exists; nothing was written"), std::string::npos)
            << record["error"];
        EXPECT_EQ(readFile(dir / "out" / "Mixed Game.chd"), stranger);
    }
}

std::atomic<double> cancelAt{2.0};
int32_t cancelWhenReached(uint64_t done, uint64_t total) {
    if (total && double(done) / double(total) >= cancelAt)
        CallbackSlots::cancelAll();
    return 1;
}

// Stopped while reading, compressing, reading back, or checking an existing CHD: running again finishes only
// what is missing.
TEST(Resume, AfterACancelAtAnyPointOnlyWhatIsMissingIsDone) {
    TempDir dir("resume-cancel");
    const auto disc = DiscFixture::mixedMode(dir.path());
    CallbackSlots::setProgress(cancelWhenReached);
    for (double at : {0.0, 0.3, 0.85, 0.95}) {
        SCOPED_TRACE(at);
        const auto out = dir / ("out" + std::to_string(int(at * 100)));
        std::filesystem::create_directories(out);
        cancelAt = at;
        auto record = compress(disc.sheet, out);
        cancelAt = 2.0;
        EXPECT_EQ(record["error"], "Cancelled") << record.dump();
        EXPECT_TRUE(std::filesystem::is_empty(out));

        record = compress(disc.sheet, out);
        ASSERT_TRUE(record["success"]) << record.dump();
        EXPECT_FALSE(record["skipped"]);
        const auto made = readFile(out / "Mixed Game.chd");

        // Cancelled while checking the existing CHD: it stays, and the next run skips it.
        cancelAt = at;
        record = compress(disc.sheet, out);
        cancelAt = 2.0;
        EXPECT_EQ(record["error"], "Cancelled") << record.dump();
        record = compress(disc.sheet, out);
        ASSERT_TRUE(record["success"]) << record.dump();
        EXPECT_TRUE(record["skipped"]);
        EXPECT_EQ(readFile(out / "Mixed Game.chd"), made);
    }
    CallbackSlots::setProgress(nullptr);
}

} // namespace
} // namespace tessaly
