// cdrdao TOC sheets, Nero images, ECM-packed tracks and raw hard-disk images against the reference tool: where it
// reads a file right, the same CHD; where it does not, the CHD it makes of the equivalent CUE/BIN.
#include "../support/archive_files.h"
#include "../support/chdman_info.h"
#include "../support/disc_images.h"
#include "../support/ecm_packer.h"
#include "../support/nrg_writer.h"
#include "../support/test_files.h"
#include "cd/cd_sector.h"
#include "ops/engine_api.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaly {
namespace {

using fixture::ChdmanInfo;
using fixture::ChdSummary;
using fixture::DiscImages;
using fixture::NrgWriter;
using fixture::quoted;
using fixture::run;
using fixture::TempDir;
using fixture::writeFile;
using fixture::writeText;

std::string metadataLines(const std::filesystem::path& chd) {
    const std::string info = fixture::capture("chdman info -v -i " + quoted(chd));
    std::string out;
    for (const char* key : {"TRACK:", "CYLS:"})
        for (size_t at = info.find(key); at != std::string::npos; at = info.find(key, at + 1))
            out += info.substr(at, info.find('\n', at) - at) + "\n";
    return out;
}

ChdSummary summary(const std::filesystem::path& chd) {
    EXPECT_EQ(ChdmanInfo::field(chd, "Data SHA1:").size(), 40u) << chd;
    return {ChdmanInfo::field(chd, "Data SHA1:"), ChdmanInfo::field(chd, "SHA1:"), metadataLines(chd)};
}

nlohmann::json compress(const std::filesystem::path& input, const std::filesystem::path& output, int32_t unit = 0) {
    return nlohmann::json::parse(EngineApi::compress(input.c_str(), output.c_str(), "zlib", 0, unit, 0));
}

std::filesystem::path ours(const std::filesystem::path& input, const std::filesystem::path& output) {
    const auto record = compress(input, output);
    EXPECT_TRUE(record["success"]) << input << " " << record.dump();
    return output;
}

// The reference tool's CHD, or empty when it fails; never waits on it for long.
std::filesystem::path reference(const std::string& command, const std::filesystem::path& input,
                                const std::filesystem::path& output) {
    const int status = run("timeout 60 chdman " + command + " -i " + quoted(input) + " -o " + quoted(output));
    return status == 0 ? output : std::filesystem::path();
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> swapped(std::vector<uint8_t> audio) {
    for (size_t i = 0; i + 1 < audio.size(); i += 2)
        std::swap(audio[i], audio[i + 1]);
    return audio;
}

// Every 2,352-byte sector's user data: a MODE1/2048 track of the same disc.
std::vector<uint8_t> cooked(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out;
    for (size_t at = 0; at < raw.size(); at += 2352)
        out.insert(out.end(), raw.begin() + at + 16, raw.begin() + at + 16 + 2048);
    return out;
}

class DiscFormats : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fixture::haveChdman())
            GTEST_SKIP() << "chdman is not installed";
        // A Mode 1 data track (200 sectors), audio with a stored 2-second pregap (450), audio without (300).
        writeFile(dir / "t1.bin", DiscImages::mode1(0, 200, 1));
        writeFile(dir / "t2.bin", DiscImages::audio(450, 2));
        writeFile(dir / "t3.bin", DiscImages::audio(300, 3));
        writeFile(dir / "t2be.bin", swapped(DiscImages::audio(450, 2)));
        writeText(dir / "disc.cue", "FILE \"t1.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"
                                    "FILE \"t2.bin\" BINARY\n TRACK 02 AUDIO\n  INDEX 00 00:00:00\n"
                                    "  INDEX 01 00:02:00\nFILE \"t3.bin\" BINARY\n TRACK 03 AUDIO\n"
                                    "  INDEX 01 00:00:00\n");
        writeText(dir / "gap.cue", "FILE \"t1.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"
                                   "FILE \"t3.bin\" BINARY\n TRACK 02 AUDIO\n  PREGAP 00:02:00\n"
                                   "  INDEX 01 00:00:00\n");
    }

    TempDir dir{"formats"};
};

TEST_F(DiscFormats, TocSheetsGiveTheReferenceToolsCdOrThatOfTheEquivalentCue) {
    const std::string track1 = "TRACK MODE1_RAW\nDATAFILE \"t1.bin\" 00:02:50\n";
    const std::string track3 = "TRACK AUDIO\nFILE \"t3.bin\" SWAP #0 0 00:04:00\n";
    struct Case {
        const char* name;
        std::string toc;
        const char* sameAs; // "toc": the reference tool's CHD of this sheet; else of that CUE
        bool sameData;      // the reference tool's CHD of this sheet holds the same data
    };
    const std::vector<Case> cases = {
        {"the reference tool's own form", "CD_ROM\n" + track1 + track3, "toc", true},
        {"flags, CD-TEXT, comments and INDEX are dropped",
         "CD_ROM // a comment\nCATALOG \"0123456789012\"\nCD_TEXT { LANGUAGE_MAP { 0 : EN } LANGUAGE 0 { TITLE "
         "\"x\" } }\n" +
             track1 + "NO COPY\n" + track3 + "ISRC \"USABC1234567\"\nPRE_EMPHASIS\nINDEX 00:01:00\n",
         "toc", true},
        // A stored pregap: the reference tool keeps the frames but marks the pregap as not stored.
        {"START over a stored pregap",
         "CD_ROM\n" + track1 + "TRACK AUDIO\nFILE \"t2.bin\" SWAP #0 0 00:06:00\nSTART 00:02:00\n" + track3, "disc.cue",
         true},
        // The reference tool takes a missing length as none and then never finishes.
        {"lengths left out: the rest of each file",
         "CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"t1.bin\"\nTRACK AUDIO\nFILE \"t2.bin\" SWAP 0\nSTART 00:02:00\n"
         "TRACK AUDIO\nFILE \"t3.bin\" SWAP 0\n",
         "disc.cue", false},
        // A plain number is a byte count for DATAFILE and a sample count for FILE.
        {"lengths in bytes and samples",
         "CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"t1.bin\" 470400\nTRACK AUDIO\nFILE \"t2.bin\" SWAP 0 264600\n"
         "START 00:02:00\nTRACK AUDIO\nFILE \"t3.bin\" SWAP 0 176400\n",
         "disc.cue", false},
        // Raw audio files are big-endian unless SWAP says otherwise.
        {"big-endian audio",
         "CD_ROM\n" + track1 + "TRACK AUDIO\nFILE \"t2be.bin\" 0 00:06:00\nSTART 00:02:00\n" + track3, "disc.cue",
         true},
        // The reference tool ignores PREGAP; the CUE's PREGAP keeps it as a gap not in the files.
        {"PREGAP", "CD_ROM\n" + track1 + "TRACK AUDIO\nPREGAP 00:02:00\nFILE \"t3.bin\" SWAP #0 0 00:04:00\n",
         "gap.cue", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(dir / "disc.toc", c.toc);
        const auto chd = ours(dir / "disc.toc", dir / "ours.chd");
        const bool sameAsToc = std::string(c.sameAs) == "toc";
        // Only where it reads the sheet: on some of the others it never finishes.
        const auto theirs = sameAsToc || c.sameData ? reference("createcd -c cdzl", dir / "disc.toc", dir / "toc.chd")
                                                    : std::filesystem::path();
        if (sameAsToc) {
            EXPECT_EQ(summary(chd), summary(theirs));
        } else {
            EXPECT_EQ(summary(chd), summary(reference("createcd -c cdzl", dir / c.sameAs, dir / "cue.chd")));
            if (c.sameData) {
                EXPECT_EQ(ChdmanInfo::field(chd, "Data SHA1:"), ChdmanInfo::field(theirs, "Data SHA1:"));
            }
        }
        for (const char* name : {"ours.chd", "toc.chd", "cue.chd"})
            std::filesystem::remove(dir / name);
    }
}

TEST_F(DiscFormats, NeroImagesGiveTheReferenceToolsCdOrThatOfTheEquivalentCue) {
    const auto data = fixture::readFile(dir / "t1.bin");
    const auto music = fixture::readFile(dir / "t2.bin");
    const auto plain = fixture::readFile(dir / "t3.bin");
    const NrgWriter::Track cookedData{0x00, 2048, cooked(data)};
    const NrgWriter::Track rawData{0x05, 2352, data};
    const NrgWriter::Track storedGap{0x07, 2352, music, 150};
    const NrgWriter::Track noGap{0x07, 2352, plain};
    NrgWriter::Track unstoredGap = noGap;
    unstoredGap.gap = 150;
    writeFile(dir / "d1.bin", cooked(data));
    writeText(dir / "cooked.cue", "FILE \"d1.bin\" BINARY\n TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\n"
                                  "FILE \"t3.bin\" BINARY\n TRACK 02 AUDIO\n  INDEX 01 00:00:00\n");
    writeText(dir / "raw.cue", "FILE \"t1.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n"
                               "FILE \"t3.bin\" BINARY\n TRACK 02 AUDIO\n  INDEX 01 00:00:00\n");
    struct Case {
        const char* name;
        std::vector<NrgWriter::Track> tracks;
        bool old;
        const char* sameAs; // "nrg": the reference tool's CHD of this image; else of that CUE
    };
    const std::vector<Case> cases = {
        {"Mode 1 and audio", {cookedData, noGap}, false, "nrg"},
        {"the older layout", {cookedData, noGap}, true, "cooked.cue"}, // refused by the reference tool
        {"raw Mode 1", {rawData, noGap}, false, "raw.cue"},            // refused by the reference tool
        // The reference tool drops the stored pregap and reads the tracks after it 150 sectors early.
        {"stored pregaps", {rawData, storedGap, noGap}, false, "disc.cue"},
        // The reference tool leaves the gap out of the track list.
        {"a pregap not stored", {rawData, unstoredGap}, false, "gap.cue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / "disc.nrg", NrgWriter::write(c.tracks, c.old));
        const auto chd = ours(dir / "disc.nrg", dir / "ours.chd");
        const auto theirs = std::string(c.sameAs) == "nrg" ? dir / "disc.nrg" : dir / c.sameAs;
        EXPECT_EQ(summary(chd), summary(reference("createcd -c cdzl", theirs, dir / "ref.chd")));
        std::filesystem::remove(dir / "ours.chd");
        std::filesystem::remove(dir / "ref.chd");
    }
}

TEST_F(DiscFormats, EcmPackedTracksGiveTheCdOfTheUnpackedBin) {
    // Mode 1, Mode 2 Form 1 and Form 2, and audio in one BIN: every ECM record type.
    std::vector<uint8_t> form2(100 * 2352);
    const auto user = DiscImages::userData(120, 9);
    const uint8_t subheader[8] = {0, 0, 0x20, 0, 0, 0, 0x20, 0};
    for (uint32_t i = 0; i < 100; ++i)
        cdsector::buildMode2Form2(form2.data() + i * 2352, 300 + i, subheader, user.data() + i * 2324);
    const auto data = concat(concat(DiscImages::mode2(0, 300, 7), form2), DiscImages::mode1(400, 10, 8));
    writeFile(dir / "data.bin", data);
    writeText(dir / "plain.cue", "FILE \"data.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n"
                                 "FILE \"t2.bin\" BINARY\n TRACK 02 AUDIO\n  INDEX 00 00:00:00\n  INDEX 01 00:02:00\n");
    const auto expected = summary(ours(dir / "plain.cue", dir / "plain.chd"));
    EXPECT_EQ(expected, summary(reference("createcd -c cdzl", dir / "plain.cue", dir / "ref.chd")));

    std::filesystem::create_directory(dir / "packed");
    writeFile(dir / "packed" / "data.bin.ecm", fixture::EcmPacker::pack(data));
    writeFile(dir / "packed" / "t2.bin.ecm", fixture::EcmPacker::pack(fixture::readFile(dir / "t2.bin")));
    // The sheet as it was (naming the BINs), and one naming the ECM files.
    std::filesystem::copy_file(dir / "plain.cue", dir / "packed" / "plain.cue");
    writeText(dir / "packed" / "named.cue", "FILE \"data.bin.ecm\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 "
                                            "00:00:00\nFILE \"t2.bin.ecm\" BINARY\n TRACK 02 AUDIO\n  INDEX 00 "
                                            "00:00:00\n  INDEX 01 00:02:00\n");
    for (const char* sheet : {"plain.cue", "named.cue"}) {
        SCOPED_TRACE(sheet);
        EXPECT_EQ(summary(ours(dir / "packed" / sheet, dir / "packed" / "ours.chd")), expected);
        std::filesystem::remove(dir / "packed" / "ours.chd");
    }
}

TEST_F(DiscFormats, HardDiskImagesGiveTheReferenceToolsCdAndExtractAsTheyWere) {
    struct Case {
        const char* name;
        uint32_t sectors;
        uint32_t sectorBytes; // 0: the default
        bool padded;          // the geometry needs more sectors than the image has
    };
    const std::vector<Case> cases = {
        {"disk.img", 4 * 16 * 63, 0, false}, {"floppy.ima", 2880, 0, false},       {"odd.hdd", 3 * 19 * 37, 0, false},
        {"prime.hd", 1031, 0, true},         {"cd.img", 2 * 16 * 32, 2048, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir disk("disk");
        const uint32_t bytes = c.sectorBytes ? c.sectorBytes : 512;
        const auto image = DiscImages::userData(c.sectors * bytes / 2048 + 1, c.sectors);
        writeFile(disk / c.name, std::vector<uint8_t>(image.begin(), image.begin() + size_t(c.sectors) * bytes));
        const auto record = compress(disk / c.name, disk / "ours.chd", int32_t(c.sectorBytes));
        ASSERT_TRUE(record["success"]) << record.dump();
        const std::string option = c.sectorBytes ? " -ss " + std::to_string(c.sectorBytes) : "";
        EXPECT_EQ(summary(disk / "ours.chd"),
                  summary(reference("createhd -c zlib" + option, disk / c.name, disk / "ref.chd")));

        const auto extracted =
            nlohmann::json::parse(EngineApi::extract((disk / "ours.chd").c_str(), (disk / "out").c_str(), 1, 0));
        ASSERT_TRUE(extracted["success"]) << extracted.dump();
        auto back = fixture::readFile(disk / "out" / "ours.img");
        if (c.padded) {
            // The geometry's extra sector comes back as zeros, as from the reference tool's extract.
            ASSERT_EQ(back.size(), size_t(c.sectors + 1) * bytes);
            EXPECT_TRUE(std::all_of(back.end() - bytes, back.end(), [](uint8_t b) { return b == 0; }));
            back.resize(back.size() - bytes);
        }
        EXPECT_EQ(back, fixture::readFile(disk / c.name));
    }
}

TEST_F(DiscFormats, ArchivesMayHoldAnyOfThem) {
    if (!fixture::haveArchivers())
        GTEST_SKIP() << "zip or 7z is not installed";
    writeText(dir / "disc.toc", "CD_ROM\nTRACK MODE1_RAW\nDATAFILE \"t1.bin\"\nTRACK AUDIO\nFILE \"t3.bin\" SWAP 0\n");
    writeFile(dir / "nero.nrg", NrgWriter::write({{0x06, 2352, DiscImages::mode2(0, 150, 4)}}));
    writeFile(dir / "disk.hdd", DiscImages::userData(4 * 16 * 63 / 4, 5));
    writeFile(dir / "packed.bin.ecm", fixture::EcmPacker::pack(fixture::readFile(dir / "t1.bin")));
    writeText(dir / "packed.cue", "FILE \"packed.bin.ecm\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n");
    for (const char* archive : {"set.zip", "set.7z"}) {
        SCOPED_TRACE(archive);
        fixture::pack(dir / archive, dir.path(),
                      {"disc.toc", "t1.bin", "t3.bin", "nero.nrg", "disk.hdd", "packed.cue", "packed.bin.ecm"});
        TempDir out("formats-archive");
        const auto record = compress(dir / archive, out.path());
        ASSERT_TRUE(record["success"]) << record.dump();
        for (const char* input : {"disc.toc", "nero.nrg", "disk.hdd", "packed.cue"}) {
            const std::string stem = std::filesystem::path(input).stem().string();
            const auto plain = ours(dir / input, out / (stem + ".plain.chd"));
            EXPECT_EQ(summary(out / (stem + ".chd")), summary(plain)) << input;
        }
    }
}

} // namespace
} // namespace tessaly
