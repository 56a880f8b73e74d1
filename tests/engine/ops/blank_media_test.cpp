// Blank media: all-zero images, whose CHDs store one hunk and copy it everywhere else, so that the file is far
// smaller than its hunk count, are read and made like any other.
#include "../support/test_files.h"
#include "ops/engine_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaly {
namespace {

using fixture::quoted;
using fixture::readFile;
using fixture::run;
using fixture::TempDir;
using fixture::writeFile;

nlohmann::json parse(const std::string& record) {
    return nlohmann::json::parse(record);
}

struct BlankCase {
    const char* name;
    const char* input; // the zero image's name; its extension says the media
    size_t bytes;
    const char* chdman; // chdman's command making the CHD from the image; empty: ours
};

class BlankMedia : public ::testing::TestWithParam<BlankCase> {};

TEST_P(BlankMedia, ReadHashAndExtractGiveTheZeros) {
    const BlankCase& c = GetParam();
    if (c.chdman[0] && !fixture::haveChdman())
        GTEST_SKIP() << "chdman is not installed";
    TempDir dir(c.name);
    const std::vector<uint8_t> zeros(c.bytes, 0);
    writeFile(dir / c.input, zeros);
    const auto chd = dir / "blank.chd";
    if (c.chdman[0]) {
        ASSERT_EQ(run(std::string("chdman ") + c.chdman + " -i " + quoted(dir / c.input) + " -o " + quoted(chd)), 0);
    } else {
        const auto created = parse(EngineApi::compress((dir / c.input).c_str(), chd.c_str(), "chdman", 0, 0, 0));
        ASSERT_TRUE(created["success"]) << created.dump();
        EXPECT_TRUE(created["verified"]);
        if (fixture::haveChdman()) {
            EXPECT_EQ(run("chdman verify -i " + quoted(chd)), 0);
        }
    }
    // The point of the case: the file is far smaller than its hunk count.
    ASSERT_LT(std::filesystem::file_size(chd) * 8, c.bytes / 4096);

    const auto read = parse(EngineApi::read(chd.c_str()));
    ASSERT_TRUE(read["success"]) << read.dump();
    const auto hash = parse(EngineApi::hash(chd.c_str(), "sha1"));
    ASSERT_TRUE(hash["success"]) << hash.dump();
    EXPECT_EQ(hash["tracks"][0]["sha1"], fixture::sha1Hex(zeros));
    const auto out = dir / "out";
    std::filesystem::create_directory(out);
    const auto extracted = parse(EngineApi::extract(chd.c_str(), out.c_str(), 0, 0));
    ASSERT_TRUE(extracted["success"]) << extracted.dump();
    EXPECT_EQ(readFile(extracted["output_path"].get<std::string>()), zeros);
}

INSTANTIATE_TEST_SUITE_P(Images, BlankMedia,
                         ::testing::Values(BlankCase{"chdman_hard_disk", "disk.img", 16 << 20, "createhd"},
                                           BlankCase{"chdman_raw", "data.raw", 16 << 20, "createraw -hs 4096 -us 512"},
                                           BlankCase{"our_hard_disk", "disk.img", 8 << 20, ""},
                                           BlankCase{"our_dvd", "disc.iso", 16 << 20, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessaly
