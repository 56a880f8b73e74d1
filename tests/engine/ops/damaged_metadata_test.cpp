// A CHD whose metadata was damaged (a byte changed, the chain cut or looped) while its data is intact: the
// header's overall SHA-1 covers the checksummed metadata, so hash, extract and create from it fail instead of
// reporting a wrong track list or passing it on, and read warns.
#include "../support/disc_fixture.h"
#include "../support/log_recorder.h"
#include "../support/test_files.h"
#include "ops/engine_api.h"
#include "util/byte_order.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

namespace tessaly {
namespace {

using fixture::TempDir;

struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>& file, uint64_t firstEntry)> apply;
};

size_t find(const std::vector<uint8_t>& file, const std::string& text) {
    return size_t(std::search(file.begin(), file.end(), text.begin(), text.end()) - file.begin());
}

TEST(DamagedMetadata, FailsFullReadsAndIsReported) {
    TempDir dir("damaged-metadata");
    const auto disc = fixture::DiscFixture::dataAndAudio(dir.path(), "disc");
    ASSERT_TRUE(nlohmann::json::parse(EngineApi::compress(disc.sheet.c_str(), "", "cdzl", 0, 0, 0))["success"]);
    const std::vector<uint8_t> good = fixture::readFile(dir / "disc.chd");
    const Damage damages[] = {
        // Track 2 shrinks from 300 to 200 frames: still a plausible disc.
        {"changed_byte",
         [](auto& f, auto) {
             f[find(f, "FRAMES:300") + 7] = '2';
         }},
        {"zeroed_pointer",
         [](auto& f, uint64_t first) {
             putBe64(&f[first + 8], 0);
         }},
        {"loop",
         [](auto& f, uint64_t first) {
             putBe64(&f[first + 8], first);
         }},
    };
    fixture::LogRecorder logs;
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        std::vector<uint8_t> bytes = good;
        damage.apply(bytes, getBe64(&bytes[48]));
        const auto chd = dir / (std::string(damage.name) + ".chd");
        fixture::writeFile(chd, bytes);
        const std::string expected =
            chd.filename().string() + ": The metadata is damaged (it does not match the CHD's SHA-1)";

        const auto hashed = nlohmann::json::parse(EngineApi::hash(chd.c_str(), "sha1"));
        EXPECT_FALSE(hashed["success"]) << hashed.dump();
        EXPECT_EQ(hashed.value("error", ""), expected);
        TempDir out("damaged-metadata-out");
        const auto extracted = nlohmann::json::parse(EngineApi::extract(chd.c_str(), out.path().c_str(), 1, 0));
        EXPECT_FALSE(extracted["success"]) << extracted.dump();
        EXPECT_EQ(extracted.value("error", ""), expected);
        // Creating from it reads it whole too, and must not pass the damage on under fresh checksums.
        const auto created =
            nlohmann::json::parse(EngineApi::compress(chd.c_str(), out.path().c_str(), "cdzl", 0, 0, 0));
        EXPECT_FALSE(created["success"]) << created.dump();
        EXPECT_EQ(created.value("error", ""), expected);
        EXPECT_TRUE(out.list().empty());

        logs.clear();
        EXPECT_TRUE(nlohmann::json::parse(EngineApi::read(chd.c_str()))["success"]);
        EXPECT_TRUE(logs.contains("The metadata does not match the CHD's SHA-1"));
    }
    // The intact file passes.
    EXPECT_TRUE(nlohmann::json::parse(EngineApi::hash((dir / "disc.chd").c_str(), "sha1"))["success"]);
}

} // namespace
} // namespace tessaly
