// Operations in a process that has reached its address-space limit: threads cannot start, and each operation
// ends with a failed record and nothing left behind instead of taking the process down.
#include "../support/disc_fixture.h"
#include "../support/limited_child.h"
#include "../support/test_files.h"
#include "ops/engine_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace tessaly {
namespace {

using fixture::TempDir;

// Less than one thread stack; enough for what an operation on a small image allocates.
constexpr size_t Headroom = 6 << 20;

struct Case {
    const char* name;
    std::function<std::string(const fixture::DiscFiles& disc, const std::filesystem::path& out)> call;
};

class ResourceLimits : public ::testing::Test {
protected:
    void SetUp() override {
        disc = fixture::DiscFixture::dataAndAudio(dir.path(), "disc");
        ASSERT_TRUE(nlohmann::json::parse(EngineApi::compress(disc.sheet.c_str(), "", "cdzl", 0, 0, 0))["success"]);
        chd = dir / "disc.chd";
    }

    // Each operation in a process at its limits, with `spareThreads` threads still to be had.
    void runEach(int spareThreads, const std::function<void(const nlohmann::json&, const TempDir&)>& check) {
        const std::vector<Case> cases = {
            {"hash",
             [&](const auto&, const auto&) {
                 return EngineApi::hash(chd.c_str(), "sha1");
             }},
            {"extract",
             [&](const auto&, const auto& out) {
                 return EngineApi::extract(chd.c_str(), out.c_str(), 1, 0);
             }},
            {"create",
             [&](const auto& disc, const auto& out) {
                 return EngineApi::compress(disc.sheet.c_str(), out.c_str(), "cdzl", 0, 0, 0);
             }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            TempDir out("limits-out");
            const auto result = fixture::runLimited({Headroom, spareThreads}, [&] { return c.call(disc, out.path()); });
            if (result.status == 77)
                GTEST_SKIP() << "threads with this system's stack size fit in the headroom";
            // An abort (std::terminate) shows here as a negative status.
            ASSERT_EQ(result.status, 0) << result.output;
            check(nlohmann::json::parse(result.output), out);
        }
    }

    TempDir dir{"limits"};
    fixture::DiscFiles disc;
    std::filesystem::path chd;
};

TEST_F(ResourceLimits, NoThreadToBeHadIsAFailedRecordLeavingNothing) {
    runEach(0, [](const nlohmann::json& record, const TempDir& out) {
        EXPECT_FALSE(record["success"]);
        EXPECT_NE(
            record["error"].get<std::string>().find(": Not enough system resources: cannot start a worker thread"),
            std::string::npos)
            << record.dump();
        EXPECT_TRUE(out.list().empty());
    });
}

TEST_F(ResourceLimits, OneThreadToBeHadIsEnough) {
    runEach(1, [](const nlohmann::json& record, const TempDir&) { EXPECT_TRUE(record["success"]) << record.dump(); });
}

} // namespace
} // namespace tessaly
