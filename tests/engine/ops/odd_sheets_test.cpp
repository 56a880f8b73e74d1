// Sheets that create accepts, as the reference tool does, although they describe something odd: what create
// writes from them, read, hash and extract accept too (such CHDs exist in the wild).
#include "../support/disc_images.h"
#include "../support/test_files.h"
#include "ops/engine_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaly {
namespace {

using fixture::quoted;
using fixture::readText;
using fixture::TempDir;

struct Case {
    const char* name;
    const char* secondIndex01; // INDEX 01 of track 2, whose file holds 20 frames
};

TEST(OddSheets, WhatCreateWritesReadsBack) {
    const Case cases[] = {
        {"index_01_past_the_end_of_its_file", "00:02:00"},
        {"index_01_far_past_the_end", "90:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("odd-sheet");
        fixture::writeFile(dir / "a.bin", fixture::DiscImages::mode1(0, 300, 1));
        fixture::writeFile(dir / "b.bin", fixture::DiscImages::audio(20, 2));
        fixture::writeText(dir / "odd.cue", std::string("FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2352\n"
                                                        "    INDEX 01 00:00:00\nFILE \"b.bin\" BINARY\n"
                                                        "  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 ") +
                                                c.secondIndex01 + "\n");
        const auto created = nlohmann::json::parse(EngineApi::compress((dir / "odd.cue").c_str(), "", "cdzl", 0, 0, 0));
        ASSERT_TRUE(created["success"]) << created.dump();
        const auto chd = dir / "odd.chd";
        const auto read = nlohmann::json::parse(EngineApi::read(chd.c_str()));
        EXPECT_TRUE(read["success"]) << read.dump();
        const auto hashed = nlohmann::json::parse(EngineApi::hash(chd.c_str(), "sha1"));
        ASSERT_TRUE(hashed["success"]) << hashed.dump();
        EXPECT_EQ(hashed["tracks"].size(), 2u);
        const auto ours = dir / "ours";
        const auto extracted = nlohmann::json::parse(EngineApi::extract(chd.c_str(), ours.c_str(), 0, 0));
        ASSERT_TRUE(extracted["success"]) << extracted.dump();
        // The sheet and data the reference tool extracts from its own CHD of the same sheet.
        if (!fixture::haveChdman())
            continue;
        const auto theirs = dir / "theirs";
        std::filesystem::create_directories(theirs);
        ASSERT_EQ(fixture::run("(chdman createcd -c cdzl -i " + quoted(dir / "odd.cue") + " -o " +
                               quoted(theirs / "odd.chd") + " && chdman extractcd -i " + quoted(theirs / "odd.chd") +
                               " -o " + quoted(theirs / "odd.cue") + " -ob " + quoted(theirs / "odd.bin") +
                               ") >/dev/null 2>&1"),
                  0);
        EXPECT_EQ(readText(ours / "odd.cue"), readText(theirs / "odd.cue"));
        EXPECT_EQ(fixture::readFile(ours / "odd.bin"), fixture::readFile(theirs / "odd.bin"));
    }
}

} // namespace
} // namespace tessaly
