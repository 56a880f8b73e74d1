// Inside a .zip or .7z every input works as it does in a folder: cdrdao sheets, .sbi patches, CloneCD sets and
// ECM tracks named without their ".ecm"; a sidecar that a folder refuses is refused in an archive too.
#include "../support/archive_files.h"
#include "../support/clonecd_files.h"
#include "../support/disc_images.h"
#include "../support/ecm_packer.h"
#include "../support/test_files.h"
#include "container/chd_reader.h"
#include "ops/engine_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

namespace tessaly {
namespace {

using fixture::CloneCdFiles;
using fixture::DiscImages;
using fixture::pack;
using fixture::TempDir;
using fixture::writeFile;
using fixture::writeText;

// The codec is fixed to zlib and the record comes back as parsed JSON, so a refused input is seen
// as "success" being false with an "error" text. unitBytes stays 0 except where a case sets it.
nlohmann::json compress(const std::filesystem::path& input, const std::filesystem::path& output,
                        int32_t unitBytes = 0) {
    return nlohmann::json::parse(EngineApi::compress(input.c_str(), output.c_str(), "zlib", 0, unitBytes, 0));
}

// What makes two CHDs the same disc: the data and the metadata sealed into the overall SHA-1.
std::string sha1s(const std::filesystem::path& chd) {
    // The two digests are joined by a space, so one string comparison covers both and a mismatch
    // prints both values.
    const ChdReader reader(chd);
    return toHex(reader.info().rawSha1) + " " + toHex(reader.info().sha1);
}

// A protection patch for the CloneCD fixture's protected sector, as the sector's Q holds it.
std::vector<uint8_t> sbi() {
    const auto sub = CloneCdFiles::sub();
    // The last byte is the record type. It sits at index 7, which is the byte the refusal test
    // below sets to 7 to get "record type 7 ... at byte 7".
    const uint8_t head[] = {'S', 'B', 'I', 0, 0x00, 0x03, 0x45, 1};
    std::vector<uint8_t> out(sizeof head + 10);
    std::copy_n(head, sizeof head, out.begin());
    // Each sector has 96 bytes of subchannel, 12 per channel, so +12 steps over P to the start of
    // Q. Ten of Q's twelve bytes are taken, leaving out its CRC, and the patch comes to 8 + 10 =
    // 18 bytes.
    std::copy_n(sub.begin() + size_t(CloneCdFiles::protectedSector) * 96 + 12, 10, out.begin() + sizeof head);
    return out;
}

// One disc set: write fills an empty folder with it, input is the file handed to the engine when
// the folder is used directly, and members are the files that go into the archive. A file that
// write makes but members omits is not asked for in the archive.
struct InputCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> write;
    const char* input;
    std::vector<std::string> members; // in the order given to the archiver (7-Zip sorts them by name)
    int32_t unitBytes = 0;
};

// A skip raised in SetUp also keeps the test body from running, so the tests below can call pack
// without checking for the tools themselves.
class ArchiveInputs : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fixture::haveArchivers())
            GTEST_SKIP() << "zip or 7z is not installed";
    }
};

// The folder's own result is the yardstick: each set is compressed once from its loose files, then
// once from a zip and once from a 7z, and the digests must agree.
TEST_F(ArchiveInputs, EachInputGivesTheChdItsFolderGives) {
    const std::vector<InputCase> cases = {
        {"toc",
         [](const auto& d) {
             writeFile(d / "disc.bin", DiscImages::mode1(0, 300, 1));
             writeText(d / "disc.toc", "CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"disc.bin\"\n");
         },
         "disc.toc",
         {"disc.toc", "disc.bin"}},
        {"cue_with_sbi",
         [](const auto& d) {
             writeFile(d / "psx.bin", CloneCdFiles::img());
             writeText(d / "psx.cue", CloneCdFiles::cue("psx.bin"));
             writeFile(d / "psx.sbi", sbi());
         },
         "psx.cue",
         {"psx.cue", "psx.bin", "psx.sbi"}},
        {"clonecd",
         [](const auto& d) { CloneCdFiles::write(d, "disc"); },
         "disc.ccd",
         {"disc.ccd", "disc.img", "disc.sub"}},
        {"clonecd_with_sbi",
         [](const auto& d) {
             // No disc.sub is listed among this case's members, so the .sbi beside the sheet is
             // the one that brings the protected sector's Q.
             CloneCdFiles::write(d, "disc", false);
             writeFile(d / "disc.sbi", sbi());
         },
         "disc.ccd",
         {"disc.ccd", "disc.img", "disc.sbi"}},
        {"ecm_named_without_ecm",
         [](const auto& d) {
             writeFile(d / "x.bin.ecm", fixture::EcmPacker::pack(DiscImages::mode1(0, 300, 2)));
             writeText(d / "x.cue", "FILE \"x.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
         },
         "x.cue",
         {"x.cue", "x.bin.ecm"}},
        {"hard_disk_of_2048_byte_sectors",
         [](const auto& d) { writeFile(d / "disk.img", DiscImages::userData(32, 4)); },
         "disk.img",
         {"disk.img"},
         2048},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir src("archive-input");
        c.write(src.path());
        // The loose CHD lands among the sources, which is harmless because pack is given the
        // member names one by one.
        const auto loose = compress(src / c.input, src / "loose.chd", c.unitBytes);
        ASSERT_TRUE(loose["success"]) << loose.dump();
        for (const char* archive : {"set.zip", "set.7z"}) {
            SCOPED_TRACE(archive);
            TempDir out("archive-input-out");
            pack(out / archive, src.path(), c.members);
            const auto record = compress(out / archive, out / "packed.chd", c.unitBytes);
            ASSERT_TRUE(record["success"]) << record.dump();
            // Digests are compared instead of file bytes, so the test asks for the same disc and
            // not for identical compressed files.
            EXPECT_EQ(sha1s(out / "packed.chd"), sha1s(src / "loose.chd"));
        }
    }
}

// The folder must fail first with the expected text. The archive must then fail for the same
// reason, with its own name and the sheet's put in front.
TEST_F(ArchiveInputs, WhatAFolderRefusesAnArchiveRefuses) {
    const std::vector<std::pair<InputCase, std::string>> cases = {
        {{"broken_sbi",
          [](const auto& d) {
              writeFile(d / "psx.bin", CloneCdFiles::img());
              writeText(d / "psx.cue", CloneCdFiles::cue("psx.bin"));
              writeFile(d / "psx.sbi", {'S', 'B', 'I', 0, 0x00, 0x03, 0x45, 7});
          },
          "psx.cue",
          {"psx.cue", "psx.bin", "psx.sbi"}},
         "\"psx.sbi\": the .sbi file holds record type 7 (known: 1, 2, 3) at byte 7"},
        {{"clonecd_without_img",
          [](const auto& d) { writeText(d / "disc.ccd", CloneCdFiles::ccd()); },
          "disc.ccd",
          {"disc.ccd"}},
         "\"disc.img\" is missing: a CloneCD set keeps its sectors there"},
        {{"clonecd_short_sub",
          [](const auto& d) {
              CloneCdFiles::write(d, "disc");
              // This replaces the full file just written: 960 bytes cover 10 sectors at 96 each,
              // while the image's 600 sectors need 57600.
              writeFile(d / "disc.sub", std::vector<uint8_t>(960));
          },
          "disc.ccd",
          {"disc.ccd", "disc.img", "disc.sub"}},
         "\"disc.sub\" holds 960 bytes, not the 57600 (96 per sector)"},
    };
    for (const auto& [c, error] : cases) {
        SCOPED_TRACE(c.name);
        TempDir src("archive-refused");
        c.write(src.path());
        const auto loose = compress(src / c.input, src / "loose.chd");
        ASSERT_FALSE(loose["success"]);
        EXPECT_NE(loose["error"].get<std::string>().find(error), std::string::npos) << loose.dump();
        for (const char* archive : {"set.zip", "set.7z"}) {
            SCOPED_TRACE(archive);
            TempDir out("archive-refused-out");
            pack(out / archive, src.path(), c.members);
            const auto record = compress(out / archive, out / "packed.chd");
            ASSERT_FALSE(record["success"]);
            const std::string message = record["error"];
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test, for example for set.zip: "disc.ccd": and the space after it.
            EXPECT_EQ(message.rfind(std::string(archive) + ": \"" + c.input + "\": ", 0), 0u) << message;
            EXPECT_NE(message.find(error), std::string::npos) << message;
            // The archive must still be the folder's only entry, so a refused input leaves neither
            // a partial CHD nor unpacked members behind.
            EXPECT_EQ(out.list(), std::vector<std::string>{archive});
        }
    }
}

} // namespace
} // namespace tessaly
