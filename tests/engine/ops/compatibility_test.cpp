// Read says which targets a CHD does not suit and why, or that it suits every target made for its media.
#include "../support/disc_fixture.h"
#include "../support/disc_images.h"
#include "../support/test_files.h"
#include "container/chd_reader.h"
#include "ops/compress_target.h"
#include "ops/engine_api.h"
#include "util/byte_order.h"
#include "util/sha1_hasher.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <zlib.h>

namespace tessaly {
namespace {

using fixture::DiscFixture;
using fixture::TempDir;

// A version 4 CD CHD of one MODE1_RAW track in 4-frame hunks, stored raw, built byte by byte: the reference
// tool writes version 5 only.
std::vector<uint8_t> version4Cd() {
    constexpr uint32_t frames = 8, frameBytes = 2448, hunkBytes = 4 * frameBytes;
    const auto sectors = fixture::DiscImages::mode1(0, frames, 71);
    std::vector<uint8_t> logical(frames * frameBytes, 0);
    for (uint32_t i = 0; i < frames; ++i)
        std::memcpy(&logical[i * frameBytes], &sectors[i * 2352], 2352);
    const std::string track = "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:8 PREGAP:0 PGTYPE:MODE1 PGSUB:RW POSTGAP:0";
    std::vector<uint8_t> meta(track.begin(), track.end());
    meta.push_back(0);

    std::vector<uint8_t> file(108 + 2 * 16 + 16, 0);
    std::memcpy(file.data(), "MComprHD", 8);
    putBe32(&file[8], 108);
    putBe32(&file[12], 4);
    putBe32(&file[20], 1); // zlib, though every hunk is stored raw
    putBe32(&file[24], 2);
    putBe64(&file[28], logical.size());
    putBe32(&file[44], hunkBytes);
    const Sha1Digest raw = Sha1Hasher::of(logical.data(), logical.size());
    std::memcpy(&file[88], raw.data(), 20);
    std::vector<uint8_t> overall(raw.begin(), raw.end());
    const Sha1Digest metaSha1 = Sha1Hasher::of(meta.data(), meta.size());
    overall.insert(overall.end(), {'C', 'H', 'T', '2'});
    overall.insert(overall.end(), metaSha1.begin(), metaSha1.end());
    const Sha1Digest sha1 = Sha1Hasher::of(overall.data(), overall.size());
    std::memcpy(&file[48], sha1.data(), 20);
    std::memcpy(&file[108 + 32], "EndOfListCookie", 16);
    for (uint32_t hunk = 0; hunk < 2; ++hunk) {
        uint8_t* entry = &file[108 + 16 * hunk];
        const auto* data = &logical[hunk * hunkBytes];
        putBe64(entry, file.size());
        putBe32(entry + 8, uint32_t(crc32(0, data, hunkBytes)));
        putBe16(entry + 12, uint16_t(hunkBytes));
        entry[14] = uint8_t(hunkBytes >> 16);
        entry[15] = 2; // uncompressed
        file.insert(file.end(), data, data + hunkBytes);
    }
    putBe64(&file[36], file.size());
    const uint8_t header[16] = {'C', 'H', 'T', '2', 1, 0, 0, uint8_t(meta.size())};
    file.insert(file.end(), header, header + 16);
    file.insert(file.end(), meta.begin(), meta.end());
    return file;
}

nlohmann::json read(const std::filesystem::path& chd) {
    const auto record = nlohmann::json::parse(EngineApi::read(chd.c_str()));
    EXPECT_TRUE(record["success"]) << record.dump();
    return record;
}

// Target key -> "" when it suits, else the reason.
std::map<std::string, std::string> findings(const nlohmann::json& record) {
    std::map<std::string, std::string> out;
    for (const auto& finding : record["compatibility"]) {
        EXPECT_EQ(finding["suits"], finding["reason"] == "") << finding;
        out[finding["target"]] = finding["reason"];
    }
    return out;
}

struct CompatibilityCase {
    const char* name;
    const char* codec;
    std::map<std::string, std::string> notSuited; // key -> a part of the reason
};

class Compatibility : public ::testing::TestWithParam<CompatibilityCase> {};

TEST_P(Compatibility, ReadNamesTheTargetsACdDoesNotSuit) {
    TempDir dir(std::string("compatibility-") + GetParam().name);
    const auto disc = DiscFixture::dataAndAudio(dir.path(), "disc");
    std::filesystem::path chd = dir / "disc.chd";
    if (std::string(GetParam().codec) == "v4")
        fixture::writeFile(chd, version4Cd());
    else
        ASSERT_TRUE(nlohmann::json::parse(
            EngineApi::compress(disc.sheet.c_str(), chd.c_str(), GetParam().codec, 0, 0, 0))["success"]);
    const auto record = read(chd);
    const auto found = findings(record);
    // CD targets only: psp is made for UMD images.
    EXPECT_EQ(found.size(), 6u);
    EXPECT_EQ(found.count("psp"), 0u);
    // Named by the titles the settings screen shows, those it suits as well as those it does not.
    const std::string formatted = record["formatted"];
    std::string suits;
    for (const auto& [key, reason] : found) {
        const std::string title = CompressTarget::find(key)->title;
        const auto expected = GetParam().notSuited.find(key);
        if (expected == GetParam().notSuited.end()) {
            EXPECT_EQ(reason, "") << key;
            EXPECT_EQ(formatted.find("Does not suit " + title), std::string::npos) << formatted;
            continue;
        }
        EXPECT_NE(reason.find(expected->second), std::string::npos) << key << ": " << reason;
        EXPECT_NE(formatted.find("\nDoes not suit " + title + ": " + reason), std::string::npos) << formatted;
    }
    for (const CompressTarget& target : CompressTarget::all())
        if (found.count(target.key) && !GetParam().notSuited.count(target.key))
            suits += (suits.empty() ? "Suits: " : "; ") + std::string(target.title);
    std::vector<std::string> lines;
    for (size_t start = 0, end; start <= formatted.size(); start = end + 1) {
        end = std::min(formatted.find('\n', start), formatted.size());
        lines.push_back(formatted.substr(start, end - start));
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), suits), 1) << formatted;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Compatibility,
    ::testing::Values(
        CompatibilityCase{
            "zstd",
            "cdzs,cdfl",
            {{"chdman", "it uses Zstandard"}, {"ps2-android", "it uses Zstandard"}, {"no-zstd", "it uses Zstandard"}}},
        CompatibilityCase{"hunks32",
                          "best",
                          {{"fpga", "its hunks of 78,336 bytes (32 frames) are too large for these players (8 frames "
                                    "at most)"}}},
        CompatibilityCase{"v4",
                          "v4",
                          {{"fpga", "it is a version 4 CHD; some of these readers open only version 5"},
                           {"no-zstd", "it is a version 4 CHD"}}},
        CompatibilityCase{"every", "chdman", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompatibilityOnRead, AnIsoMadeForPspSuitsPsp) {
    TempDir dir("compatibility-psp");
    const auto iso = DiscFixture::iso(dir.path());
    ASSERT_TRUE(
        nlohmann::json::parse(EngineApi::compress(iso.c_str(), (dir / "umd.chd").c_str(), "psp", 0, 0, 0))["success"]);
    const auto found = findings(read(dir / "umd.chd"));
    ASSERT_EQ(found.count("psp"), 1u);
    EXPECT_EQ(found.at("psp"), "");
    EXPECT_EQ(found.count("fpga"), 0u);
}

TEST(CompatibilityOnRead, AVersion4CdIsReencodedAsVersion5WithTheSameData) {
    TempDir dir("compatibility-v4-reencode");
    fixture::writeFile(dir / "old.chd", version4Cd());
    const auto record = nlohmann::json::parse(
        EngineApi::compress((dir / "old.chd").c_str(), (dir / "new.chd").c_str(), "fpga", 0, 0, 0));
    ASSERT_TRUE(record["success"]) << record.dump();
    const ChdReader old(dir / "old.chd");
    const ChdReader made(dir / "new.chd");
    EXPECT_EQ(made.info().version, 5u);
    EXPECT_EQ(made.info().rawSha1, old.info().rawSha1);
    EXPECT_EQ(findings(read(dir / "new.chd")).at("fpga"), "");
}

} // namespace
} // namespace tessaly
