// Read lists every metadata entry, known or not, and names laserdisc A/V CHDs, which Create, Extract and Hash
// refuse with a sentence saying what they are.
#include "../support/test_files.h"
#include "codecs/fourcc.h"
#include "container/chd_writer.h"
#include "ops/engine_api.h"
#include "util/byte_order.h"
#include "util/null_job_control.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>

namespace tessaly {
namespace {

using fixture::quoted;
using fixture::readFile;
using fixture::run;
using fixture::TempDir;
using fixture::writeFile;

// Throws on malformed JSON, which ends the test before any field is looked up.
nlohmann::json parse(const std::string& record) {
    return nlohmann::json::parse(record);
}

struct Entry {
    uint32_t tag;
    std::vector<uint8_t> data;
    // The chdman test below shows both values: the tool stores 1 by default and 0 when given
    // -nocs.
    uint8_t flags;
};

// A small uncompressed CHD (or with `codecs`) of 4 hunks of 4 KiB holding the entries.
void writeChd(const std::filesystem::path& path, const std::vector<Entry>& entries, std::vector<uint32_t> codecs = {}) {
    NullJobControl job;
    ChdWriterOptions options;
    options.codecs = std::move(codecs);
    // One unit per hunk, so the four buffers appended below are also four units.
    options.hunkBytes = options.unitBytes = 4096;
    // Must equal what the loop below appends: 4 hunks of 4096 bytes, 16,384 in all. Change both
    // together.
    options.logicalBytes = 4 * 4096;
    options.threads = 1;
    ChdWriter writer(path, options, job);
    // The order of these calls matters: the tests expect Read to list entries in the order they
    // were added.
    for (const Entry& entry : entries)
        writer.addMetadata(entry.tag, std::span<const uint8_t>(entry.data), entry.flags);
    std::vector<uint8_t> hunk(4096);
    // Fills the hunks with 0, 37, 74 and 111, so each is uniform but no two are alike.
    for (int i = 0; i < 4; ++i) {
        std::fill(hunk.begin(), hunk.end(), uint8_t(i * 37));
        writer.appendHunk(hunk);
    }
    writer.finish();
}

// The closing zero is part of the stored value and counts in its size: "hello world" is 11
// characters but 12 bytes, and an empty text is 1 byte.
std::vector<uint8_t> bytes(const std::string& text, bool nul = true) {
    std::vector<uint8_t> out(text.begin(), text.end());
    if (nul)
        out.push_back(0);
    return out;
}

// Values wrap after 255, so byte 256 is 0 again and a 300-byte run ends in 43. Byte 0 comes first
// and control characters follow, which makes Read show the data as hex rather than text.
std::vector<uint8_t> counting(size_t size) {
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = uint8_t(i);
    return out;
}

// Builds the expected hex separately from counting(). The mask repeats the wrap of its uint8_t
// cast and keeps each value to two digits, so the three-character buffer always has room for the
// terminator.
std::string countingHex(size_t size) {
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", unsigned(i & 0xFF));
        out += two;
    }
    return out;
}

// The entries mix text, binary, a repeated tag, a tag with no printable form and an empty text.
// The index counts within one tag: the second ABCD is the third entry overall, yet has index 1.
TEST(ReadMetadata, EveryEntryIsListedWithItsTagIndexFlagsAndValue) {
    TempDir dir("read-metadata");
    const auto chd = dir / "tags.chd";
    writeChd(chd, {{makeFourcc("ABCD"), bytes("hello world"), 1},
                   {makeFourcc("BIN?"), counting(40), 0},
                   {makeFourcc("ABCD"), bytes("two\nlines"), 1},
                   {0x01020304, counting(300), 1},
                   {makeFourcc("DVD "), bytes(""), 1}});
    const auto record = parse(EngineApi::read(chd.c_str()));
    ASSERT_TRUE(record["success"]) << record.dump();
    // The raw string is closed and reopened around countingHex(40) to splice the computed digits
    // into the JSON.
    const nlohmann::json expected = nlohmann::json::parse(R"([
        {"tag": "ABCD", "index": 0, "flags": 1, "bytes": 12, "text": "hello world"},
        {"tag": "BIN?", "index": 0, "flags": 0, "bytes": 40, "hex": ")" +
                                                          countingHex(40) + R"("},
        {"tag": "ABCD", "index": 1, "flags": 1, "bytes": 10, "text": "two\nlines"},
        {"tag": "0x01020304", "index": 0, "flags": 1, "bytes": 300},
        {"tag": "DVD ", "index": 0, "flags": 1, "bytes": 1, "text": ""}])");
    // Has to stop the test on a mismatch, since the loop and the check after it index the list by
    // position.
    ASSERT_EQ(record["metadata"].size(), expected.size()) << record.dump();
    // Compares only the keys named in the expected entry. The 300-byte entry therefore passes here
    // without naming its hex, which is checked separately below.
    for (size_t i = 0; i < expected.size(); ++i)
        for (const auto& [key, value] : expected[i].items())
            EXPECT_EQ(record["metadata"][i][key], value) << i << " " << key;
    // Binary data beyond what a record shows is cut to its first 256 bytes.
    EXPECT_EQ(record["metadata"][3]["hex"], countingHex(256));

    // The readable form keeps each entry on one line: the newline in "two\nlines" becomes a space,
    // binary data shows its first 16 bytes and an ellipsis, and a lone zero byte reads as "empty
    // text". The tag "DVD " keeps its trailing space, hence two spaces before the #.
    const std::string formatted = record["formatted"];
    for (const char* line : {"Metadata:     ABCD #0, flags 0x01: hello world\n",
                             "Metadata:     BIN? #0, flags 0x00: 40 bytes, 000102030405060708090a0b0c0d0e0f…\n",
                             "Metadata:     ABCD #1, flags 0x01: two lines\n",
                             "Metadata:     0x01020304 #0, flags 0x01: 300 bytes, 000102030405060708090a0b0c0d0e0f…\n",
                             "Metadata:     DVD  #0, flags 0x01: empty text\n"})
        EXPECT_NE(formatted.find(line), std::string::npos) << line << formatted;
}

TEST(ReadMetadata, EntriesTheReferenceToolAddsAreListed) {
    if (!fixture::haveChdman())
        GTEST_SKIP() << "chdman is not installed";
    TempDir dir("read-metadata-chdman");
    writeFile(dir / "data.raw", std::vector<uint8_t>(8192, 5));
    writeFile(dir / "value.bin", counting(20));
    const auto chd = dir / "data.chd";
    // The reference tool adds metadata to uncompressed CHDs only.
    ASSERT_EQ(run("chdman createraw -c none -hs 4096 -us 512 -i " + quoted(dir / "data.raw") + " -o " + quoted(chd)),
              0);
    // The 14 characters are stored with a closing zero, which is why 15 bytes are expected below.
    ASSERT_EQ(run("chdman addmeta -i " + quoted(chd) + " -t ZZZZ -vt 'made elsewhere'"), 0);
    // Here the value is taken from a file as it stands, 20 bytes with nothing appended, and -nocs
    // leaves the flags at 0.
    ASSERT_EQ(run("chdman addmeta -i " + quoted(chd) + " -t QQQQ -nocs -vf " + quoted(dir / "value.bin")), 0);
    const auto record = parse(EngineApi::read(chd.c_str()));
    ASSERT_TRUE(record["success"]) << record.dump();
    // Compares the whole array, so an extra entry or an unexpected key in a record would fail as
    // well.
    EXPECT_EQ(record["metadata"], nlohmann::json::parse(R"([
        {"tag": "ZZZZ", "index": 0, "flags": 1, "bytes": 15, "text": "made elsewhere"},
        {"tag": "QQQQ", "index": 0, "flags": 0, "bytes": 20, "hex": ")" +
                                                        countingHex(20) + R"("}])"));
}

TEST(ReadMetadata, LaserdiscsAreNamedAndRefusedByWhatReadsTheirData) {
    TempDir dir("read-av");
    // Read takes the picture and sound details from this text: 29.970030 is shown as 29.97,
    // INTERLACED:1 as "interlaced" and 48000 as 48,000.
    const Entry av{makeFourcc("AVAV"),
                   bytes("FPS:29.970030 WIDTH:720 HEIGHT:480 INTERLACED:1 CHANNELS:2 SAMPLERATE:48000"), 1};
    const Entry vbi{makeFourcc("AVLD"), counting(64), 1};
    writeChd(dir / "disc.chd", {av, vbi}, {fourcc::Zlib});
    // The avhu codec alone says A/V, its AVAV entry gone: named all the same, and never decoded.
    writeChd(dir / "coded.chd", {vbi}, {fourcc::Zlib});
    auto coded = readFile(dir / "coded.chd");
    // In a version 5 CHD header the first codec code is at byte 16, after the 8-byte signature and
    // two 4-byte fields, and is big-endian. Only this code changes; the hunks stay zlib data, so
    // trying to decode them as avhu could not give the stored bytes back.
    putBe32(&coded[16], fourcc::AvHuff);
    writeFile(dir / "coded.chd", coded);

    // The frame count is not in the metadata text: the four frames expected below match the CHD's
    // four hunks, one frame each.
    const auto read = parse(EngineApi::read((dir / "disc.chd").c_str()));
    ASSERT_TRUE(read["success"]) << read.dump();
    const std::string formatted = read["formatted"];
    for (const char* line : {"Media:        A/V (laserdisc)\n",
                             "Video:        4 frames of 720 × 480 interlaced, 29.97 frames per second\n",
                             "Audio:        2 channels at 48,000 Hz\n"})
        EXPECT_NE(formatted.find(line), std::string::npos) << line << formatted;
    // Without the AVAV text there is no frame size or sound format to report, so only the media
    // line is checked.
    const auto codedRead = parse(EngineApi::read((dir / "coded.chd").c_str()));
    EXPECT_NE(codedRead["formatted"].get<std::string>().find("Media:        A/V (laserdisc)\n"), std::string::npos)
        << codedRead.dump();

    // Each operation must give this same sentence after the file's name, whichever of the two
    // signs, metadata or codec, marks the CHD.
    const std::string why = ": is a laserdisc A/V CHD: video frames with their sound, not a disc or disk image; "
                            "chdman's extractld writes them out as a video file";
    for (const char* name : {"disc.chd", "coded.chd"}) {
        SCOPED_TRACE(name);
        const auto input = dir / name;
        const auto hash = parse(EngineApi::hash(input.c_str(), "sha1"));
        EXPECT_EQ(hash["error"], name + why);
        const auto extract = parse(EngineApi::extract(input.c_str(), "", 0, 0));
        EXPECT_EQ(extract["error"], name + why);
        // Names an output in the same folder, so that a copy written in spite of the error would
        // show up in the final listing.
        const auto create = parse(EngineApi::compress(input.c_str(), (dir / "copy.chd").c_str(), "zlib", 0, 0, 0));
        EXPECT_EQ(create["error"], name + why);
    }
    // Extract and Create were each refused for both inputs, and none of those four calls may leave
    // a file beside them.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"coded.chd", "disc.chd"}));
}

} // namespace
} // namespace tessaly
