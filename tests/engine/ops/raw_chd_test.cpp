// Raw CHDs: any file, given the size of its units, is stored with no metadata, reads as "Raw" and extracts back
// byte for byte as a .bin; the reference tool reads what we make and we read what it makes.
#include "../support/chdman_info.h"
#include "../support/test_files.h"
#include "../test_support.h"
#include "ops/engine_api.h"
#include "ops/summary_lines.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaly {
namespace {

using fixture::ChdmanInfo;
using fixture::quoted;
using fixture::readFile;
using fixture::run;
using fixture::TempDir;
using fixture::writeFile;

// The parser throws on text that is not valid JSON, so a malformed record fails the test at once
// instead of at a later lookup.
nlohmann::json parse(const std::string& record) {
    return nlohmann::json::parse(record);
}

struct RawCase {
    // Also forms the generated test's name and its folders' names. GoogleTest accepts only
    // letters, digits and underscores there, and two cases may not share a name.
    const char* name;
    size_t bytes;
    int32_t unitBytes;
    int32_t hunkBytes; // 0: ours
    // With hunkBytes 0, the cases expect as many whole units as fit in 4096 bytes: 8 × 512 = 4096,
    // but 585 × 7 = 4095. A unit of 6000 bytes is larger than that and fills a hunk by itself. A
    // given size, such as 8192, is kept.
    uint32_t expectedHunkBytes;
};

class RawChd : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawChd, RoundTripsByteForByte) {
    const RawCase& c = GetParam();
    TempDir dir(std::string("raw-") + c.name);
    const std::vector<uint8_t> data = test::structuredData(c.bytes, 7);
    writeFile(dir / "data.dat", data);
    const auto chd = dir / "data.chd";
    // The hunk size comes before the unit size in this call; both are plain integers, so the
    // compiler would not notice a swap.
    const auto created =
        parse(EngineApi::compress((dir / "data.dat").c_str(), chd.c_str(), "chdman", c.hunkBytes, c.unitBytes, 0));
    ASSERT_TRUE(created["success"]) << created.dump();
    EXPECT_TRUE(created["verified"]);

    const auto read = parse(EngineApi::read(chd.c_str()));
    ASSERT_TRUE(read["success"]) << read.dump();
    const std::string formatted = read["formatted"];
    EXPECT_NE(formatted.find("Media:        Raw\n"), std::string::npos) << formatted;
    EXPECT_NE(formatted.find("Unit size:    " + SummaryLines::grouped(uint64_t(c.unitBytes)) + " bytes\n"),
              std::string::npos)
        << formatted;
    EXPECT_NE(formatted.find("Hunk size:    " + SummaryLines::grouped(c.expectedHunkBytes) + " bytes\n"),
              std::string::npos)
        << formatted;
    EXPECT_EQ(read["metadata"], nlohmann::json::array());

    TempDir out(std::string("raw-out-") + c.name);
    // Extracts into a second folder, so what is found there can only come from this call. The name
    // comes from the CHD, not from the original input: data.dat went in, data.bin comes out.
    const auto extracted = parse(EngineApi::extract(chd.c_str(), out.path().c_str(), 0, 0));
    ASSERT_TRUE(extracted["success"]) << extracted.dump();
    EXPECT_EQ(extracted["detected_type"], "Raw");
    EXPECT_EQ(extracted["output_path"], (out / "data.bin").string());
    // Comparing whole vectors checks the length too. In the first case 100,000 bytes need 25 hunks
    // of 4096, which hold 102,400, so 2,400 bytes of padding must not reach the output.
    EXPECT_EQ(readFile(out / "data.bin"), data);
    // A raw CHD is hashed as a single track, and the digest is that of the original bytes, not of
    // the CHD file around them.
    const auto hash = parse(EngineApi::hash(chd.c_str(), "sha1"));
    EXPECT_EQ(hash["tracks"][0]["sha1"], fixture::sha1Hex(data)) << hash.dump();

    // Returns instead of skipping: the checks above have already run and count as a pass even
    // where chdman is not installed.
    if (!fixture::haveChdman())
        return;
    EXPECT_EQ(ChdmanInfo::field(chd, "Unit Size:"), SummaryLines::grouped(uint64_t(c.unitBytes)) + " bytes");
    EXPECT_EQ(ChdmanInfo::field(chd, "Logical size:"), SummaryLines::grouped(c.bytes) + " bytes");
    EXPECT_EQ(ChdmanInfo::field(chd, "Data SHA1:"), fixture::sha1Hex(data));
    EXPECT_EQ(run("chdman verify -i " + quoted(chd)), 0);
    ASSERT_EQ(run("chdman extractraw -i " + quoted(chd) + " -o " + quoted(dir / "theirs.bin")), 0);
    EXPECT_EQ(readFile(dir / "theirs.bin"), data);
}

// The cases cover a short last unit (100,000 = 195 × 512 + 160), a unit that does not divide 4096,
// a hunk size set by the caller, and data that is exactly five one-unit hunks.
INSTANTIATE_TEST_SUITE_P(Files, RawChd,
                         ::testing::Values(RawCase{"not_whole_units", 100'000, 512, 0, 4096},
                                           RawCase{"odd_unit", 50'001, 7, 0, 4095},
                                           RawCase{"hunk_given", 70'000, 64, 8192, 8192},
                                           RawCase{"one_unit_per_hunk", 30'000, 6000, 0, 6000}),
                         [](const auto& info) { return std::string(info.param.name); });

// The opposite direction: chdman writes the CHD. Its 90,000 bytes end 112 bytes short of the
// eleventh 8192-byte hunk, so the true length has to come from the CHD itself.
TEST(RawChdInput, TheReferenceToolsRawChdExtractsAsBin) {
    if (!fixture::haveChdman())
        GTEST_SKIP() << "chdman is not installed";
    TempDir dir("raw-theirs");
    const std::vector<uint8_t> data = test::structuredData(90'000, 8);
    writeFile(dir / "data.dat", data);
    ASSERT_EQ(
        run("chdman createraw -hs 8192 -us 512 -i " + quoted(dir / "data.dat") + " -o " + quoted(dir / "theirs.chd")),
        0);
    const auto read = parse(EngineApi::read((dir / "theirs.chd").c_str()));
    EXPECT_NE(read["formatted"].get<std::string>().find("Media:        Raw\n"), std::string::npos) << read.dump();
    // With an empty output path the result lands beside the CHD under its name, hence theirs.bin
    // below.
    const auto extracted = parse(EngineApi::extract((dir / "theirs.chd").c_str(), "", 0, 0));
    ASSERT_TRUE(extracted["success"]) << extracted.dump();
    EXPECT_EQ(readFile(dir / "theirs.bin"), data);
}

// Both files hold the same 4096 bytes, so only their names can lead to the different messages.
TEST(RawChdInput, WithoutAUnitSizeAFileOfNoKnownKindIsRefused) {
    TempDir dir("raw-refused");
    writeFile(dir / "data.dat", std::vector<uint8_t>(4096, 1));
    writeFile(dir / "track.bin", std::vector<uint8_t>(4096, 1));
    const std::pair<const char*, std::string> cases[] = {
        {"data.dat", "data.dat: Unsupported input (use a .cue, .ccd, .gdi, .toc, .nrg, .iso, .chd, hard-disk image, "
                     ".zip or .7z file, or give a unit size to store any file as raw data)"},
        {"track.bin", "track.bin: a bin file holds no track list; create from its CUE or GDI sheet, or give a unit "
                      "size to store it as raw data"},
    };
    for (const auto& [name, error] : cases) {
        const auto record = parse(EngineApi::compress((dir / name).c_str(), "", "chdman", 0, 0, 0));
        EXPECT_EQ(record["error"], error);
    }
    // 2 << 20 is 2,097,152, twice the 1 MiB limit. The hunk size is left at 0, so the refusal is
    // due to the unit alone.
    const auto huge = parse(EngineApi::compress((dir / "data.dat").c_str(), "", "chdman", 0, 2 << 20, 0));
    EXPECT_EQ(huge["error"],
              "data.dat: Unit size 2097152 is not possible: a unit lies within one hunk, of at most 1 MiB");
    // An empty output path would put a CHD beside its input, so finding just the two inputs shows
    // that none of the three refused calls left a file.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"data.dat", "track.bin"}));
}

} // namespace
} // namespace tessaly
