// A CHD as the input of Create: re-encoded losslessly with new codecs and hunk size, checked track by track.
#include "../support/disc_fixture.h"
#include "../support/test_files.h"
#include "container/chd_reader.h"
#include "media/chd_media.h"
#include "ops/engine_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaly {
namespace {

using fixture::DiscFixture;
using fixture::TempDir;

// Parses the record the engine returns. A failed operation still comes back as a record, with
// `success` false, so callers must assert on it; text that is not JSON makes parse throw.
nlohmann::json compress(const std::filesystem::path& input, const std::filesystem::path& output, const char* codec) {
    return nlohmann::json::parse(EngineApi::compress(input.c_str(), output.c_str(), codec, 0, 0, 0));
}

// Each track's SHA-1 as Hash reports it.
std::vector<std::string> trackSha1s(const std::filesystem::path& chd) {
    const auto record = nlohmann::json::parse(EngineApi::hash(chd.c_str(), "sha1"));
    // EXPECT, not ASSERT: gtest's ASSERT macros return without a value, so they do not compile in
    // a function that returns a vector.
    EXPECT_TRUE(record["success"]) << record.dump();
    std::vector<std::string> out;
    for (const auto& track : record["tracks"])
        out.push_back(track["sha1"]);
    return out;
}

TEST(Reencode, RoundTripsThroughTargetsKeepEveryTrack) {
    TempDir dir("reencode-round-trip");
    const auto disc = DiscFixture::mixedMode(dir.path());
    // The first CHD, made from the sheet, is the baseline: its track hashes are what every later
    // generation is compared with.
    auto record = compress(disc.sheet, dir / "best.chd", "best");
    ASSERT_TRUE(record["success"]) << record.dump();
    const std::vector<std::string> tracks = trackSha1s(dir / "best.chd");
    ASSERT_EQ(tracks.size(), 4u);

    std::filesystem::path previous = dir / "best.chd";
    // Each codec re-encodes the output of the one before, so a loss in one step would carry into
    // the next.
    for (const char* codec : {"fpga", "no-zstd;verify=0", "chdman"}) {
        SCOPED_TRACE(codec);
        // The first four characters name the file: "fpga" gives fpga.chd, "no-zstd;verify=0" gives
        // no-z.chd and "chdman" gives chdm.chd. A new codec needs a different four-character
        // start, and the hunk size checks below rely on these names.
        const auto next = dir / (std::string(codec).substr(0, 4) + ".chd");
        record = compress(previous, next, codec);
        ASSERT_TRUE(record["success"]) << record.dump();
        EXPECT_TRUE(record["reencoded"]);
        // Always read back, whatever the options say.
        EXPECT_TRUE(record["verified"]);
        const std::string formatted = record["formatted"];
        // The report counts tracks from 1 and the vector from 0, so tracks[0] must appear as
        // "Track 1".
        for (size_t i = 0; i < tracks.size(); ++i)
            EXPECT_NE(formatted.find("Track " + std::to_string(i + 1) + ": data unchanged (SHA-1 " + tracks[i] + ")"),
                      std::string::npos)
                << formatted;
        EXPECT_EQ(trackSha1s(next), tracks);
        const ChdReader chd(next);
        EXPECT_EQ(chd.info().version, 5u);
        // Compared with the CHD just read, so equality link by link ties the last file to the
        // first. `previous` may move on only after this.
        EXPECT_EQ(chd.info().rawSha1, ChdReader(previous).info().rawSha1);
        previous = next;
    }
    // The data stayed the same while the layout changed: 4 * 2448 = 9792 bytes a hunk here, 8 *
    // 2448 = 19584 below. 2448 is a 2352-byte sector plus 96 bytes of subcode.
    EXPECT_EQ(ChdReader(dir / "fpga.chd").info().hunkBytes, 4u * 2448);
    EXPECT_EQ(ChdReader(dir / "chdm.chd").info().hunkBytes, 8u * 2448);
}

TEST(Reencode, APs2DvdStoredAsACdBecomesADvdForPs2) {
    TempDir dir("reencode-ps2");
    std::filesystem::create_directories(dir / "content");
    // BOOT2 is the key PS2 discs use in SYSTEM.CNF, where PS1 discs have BOOT.
    fixture::writeText(dir / "content" / "SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\n");
    fixture::writeText(dir / "content" / "SLUS_123.45", std::string(300000, 'p'));
    ASSERT_EQ(fixture::run("xorriso -as mkisofs -quiet -sysid PLAYSTATION -V GAME -o " +
                           fixture::quoted(dir / "game.iso") + " " + fixture::quoted(dir / "content")),
              0);
    const std::string isoSha1 = fixture::sha1Hex(fixture::readFile(dir / "game.iso"));
    // A sheet with one 2048-byte-sector track around the ISO is what gets it stored as a CD; the
    // assertion on the kind below makes sure of that before the conversion is tested.
    fixture::writeText(dir / "game.cue", "FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
    ASSERT_TRUE(compress(dir / "game.cue", dir / "cd.chd", "chdman")["success"]);
    ASSERT_EQ(ChdMedia::classify(ChdReader(dir / "cd.chd")).kind(), MediaKind::Cd);

    // Not for the ps2 target as it is; every other target takes it.
    const auto read = nlohmann::json::parse(EngineApi::read((dir / "cd.chd").c_str()));
    for (const auto& finding : read["compatibility"])
        EXPECT_EQ(finding["suits"], finding["target"] != "ps2" && finding["target"] != "ps2-android") << finding;

    const auto record = compress(dir / "cd.chd", dir / "dvd.chd", "ps2");
    ASSERT_TRUE(record["success"]) << record.dump();
    EXPECT_TRUE(record["reencoded"]);
    EXPECT_NE(record["formatted"].get<std::string>().find("Data unchanged (SHA-1 " + isoSha1 + ")"), std::string::npos)
        << record["formatted"];
    const ChdReader dvd(dir / "dvd.chd");
    EXPECT_EQ(ChdMedia::classify(dvd).kind(), MediaKind::Dvd);
    // One 2048-byte DVD sector a hunk.
    EXPECT_EQ(dvd.info().hunkBytes, 2048u);
    EXPECT_EQ(trackSha1s(dir / "dvd.chd"), std::vector<std::string>{isoSha1});
    // The header's raw data hash equals the hash of the ISO file itself, so the DVD holds the
    // ISO's bytes and no CD framing.
    EXPECT_EQ(toHex(dvd.info().rawSha1), isoSha1);

    // A PS1-style CD stays a CD for ps2.
    const auto disc = DiscFixture::mode2SingleBin(dir.path());
    ASSERT_TRUE(compress(disc.sheet, dir / "ps1.chd", "chdman")["success"]);
    ASSERT_TRUE(compress(dir / "ps1.chd", dir / "ps1-ps2.chd", "ps2")["success"]);
    EXPECT_EQ(ChdMedia::classify(ChdReader(dir / "ps1-ps2.chd")).kind(), MediaKind::Cd);
}

// A child read through its parent becomes a CHD that holds all its data; without its parent it is refused.
TEST(Reencode, ChildBecomesStandalone) {
    if (!fixture::haveChdman())
        GTEST_SKIP() << "chdman is not installed";
    TempDir dir("reencode-parent");
    fixture::writeFile(dir / "parent.raw", std::vector<uint8_t>(64 * 4096, 7));
    auto child = std::vector<uint8_t>(64 * 4096, 7);
    // Byte 5000 lies in the second 4096-byte hunk (4096 to 8191), so the child differs from its
    // parent in that hunk alone and the other 63 are the same in both.
    child[5000] = 1;
    fixture::writeFile(dir / "child.raw", child);
    ASSERT_EQ(fixture::run("chdman createraw -hs 4096 -us 512 -i " + fixture::quoted(dir / "parent.raw") + " -o " +
                           fixture::quoted(dir / "parent.chd")),
              0);
    ASSERT_EQ(fixture::run("chdman createraw -hs 4096 -us 512 -i " + fixture::quoted(dir / "child.raw") + " -o " +
                           fixture::quoted(dir / "child.chd") + " -op " + fixture::quoted(dir / "parent.chd")),
              0);
    // `out` does not exist yet and has no extension; it ends up as a folder with the CHD named
    // after the input, out/child.chd.
    const auto record = compress(dir / "child.chd", dir / "out", "chdman");
    ASSERT_TRUE(record["success"]) << record.dump();
    EXPECT_EQ(record["data_sha1"], fixture::sha1Hex(child));
    // The call passes no parent path, yet the record must name the one lying beside the child.
    EXPECT_EQ(record["parents"], nlohmann::json::array({(dir / "parent.chd").string()}));
    EXPECT_EQ(record["sources"], nlohmann::json::array({(dir / "child.chd").string()}));
    EXPECT_TRUE(record["verified"]);
    const ChdReader standalone(dir / "out" / "child.chd");
    EXPECT_FALSE(standalone.info().hasParent);

    // Done only after the first conversion, which needed the parent.
    std::filesystem::remove(dir / "parent.chd");
    const auto refused = compress(dir / "child.chd", dir / "out2", "chdman");
    EXPECT_FALSE(refused["success"]);
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with the text.
    EXPECT_EQ(refused["error"].get<std::string>().rfind("child.chd: Needs its parent CHD (SHA-1 ", 0), 0u)
        << refused["error"];
    EXPECT_FALSE(std::filesystem::exists(dir / "out2"));
}

} // namespace
} // namespace tessaly
