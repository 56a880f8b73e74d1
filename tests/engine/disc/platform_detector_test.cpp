/*
 * Builds small ISO 9660 images, presents them as an ISO file or as the data track of a CD, and
 * checks which platform the detector reports; the later tests check the codec plans chosen for a
 * mode, medium and platform. makeIso both leaves dir/image.iso behind, which detectIso opens, and
 * returns its bytes, which detectCd wraps in a track. So detectIso judges the latest makeIso call,
 * while detectCd judges whatever bytes it is handed. The codec plan tests need no files.
 */
#include "media/platform_detector.h"

#include "../support/test_files.h"
#include "cd/cd_sector.h"
#include "media/cd_image_source.h"
#include "media/iso_image_source.h"
#include "ops/codec_plan.h"
#include "sheets/cue_sheet.h"
#include "util/null_job_control.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tessaly {
namespace {

using fixture::TempDir;

// An ISO 9660 image of the given files (name, text) with a system identifier, made with xorriso.
std::vector<uint8_t> makeIso(const TempDir& dir, const std::string& systemId,
                             const std::vector<std::pair<std::string, std::string>>& files) {
    const auto content = dir / "content";
    std::filesystem::create_directories(content);
    for (const auto& [name, text] : files) {
        // A name may hold a folder, as PSP_GAME/PARAM.SFO does; for a bare name the parent is the
        // content folder itself, which may exist already.
        std::filesystem::create_directories((content / name).parent_path());
        fixture::writeText(content / name, text);
    }
    const auto image = dir / "image.iso";
    std::string command = "xorriso -as mkisofs -quiet ";
    if (!systemId.empty())
        command += "-sysid '" + systemId + "' ";
    fixture::run(command + "-o " + fixture::quoted(image) + " " + fixture::quoted(content));
    // The folder is reused by the next call on the same TempDir. Left in place, the SYSTEM.CNF of
    // one disc would end up in the image of the next.
    std::filesystem::remove_all(content);
    return fixture::readFile(image);
}

Platform detectIso(const TempDir& dir) {
    return PlatformDetector::detect(*IsoImageSource::open(dir / "image.iso"));
}

// The same blocks as the data track of a CD: raw Mode 2 Form 1 sectors, or cooked 2,048-byte ones.
Platform detectCd(const TempDir& dir, const std::vector<uint8_t>& iso, bool raw) {
    std::vector<uint8_t> track;
    if (raw) {
        // The four subheader bytes are written twice, as Mode 2 sectors require; the 8 marks a
        // data sector and leaves the Form 2 bit clear.
        const uint8_t subheader[8] = {0, 0, 8, 0, 0, 0, 8, 0};
        // Every 2,048-byte block becomes a 2,352-byte sector, so 10 blocks grow from 20,480 to
        // 23,520 bytes.
        track.resize(iso.size() / 2048 * 2352);
        for (size_t i = 0; i < iso.size() / 2048; ++i)
            cdsector::buildMode2Form1(track.data() + i * 2352, uint32_t(i), subheader, iso.data() + i * 2048);
    } else {
        track = iso;
    }
    fixture::writeFile(dir / "track.bin", track);
    NullJobControl job;
    // The sheet names the track without a folder, so parse gets the directory to find it in. The
    // mode written here has to agree with the sector size chosen above, or the blocks would be
    // read from the wrong offsets.
    const auto source =
        CdImageSource::fromCue(CueSheet::parse(std::string("FILE track.bin BINARY\n TRACK 01 ") +
                                                   (raw ? "MODE2/2352" : "MODE1/2048") + "\n  INDEX 01 00:00:00\n",
                                               dir.path()),
                               job);
    return PlatformDetector::detect(*source);
}

TEST(PlatformDetector, RecognisesConsolesFromAFewSectors) {
    if (fixture::run("command -v xorriso") != 0)
        GTEST_SKIP() << "xorriso is not installed";
    TempDir dir("platform");
    const auto ps1 = makeIso(dir, "PLAYSTATION", {{"SYSTEM.CNF", "BOOT = cdrom:\\SLUS_000.01;1\r\n"}});
    EXPECT_EQ(detectCd(dir, ps1, true), Platform::PlayStation);
    EXPECT_EQ(detectCd(dir, ps1, false), Platform::PlayStation);

    // The system identifier is the same as on the PlayStation image, so the text of SYSTEM.CNF has
    // to tell the two apart, on an ISO and on a CD alike.
    const auto ps2 = makeIso(dir, "PLAYSTATION", {{"SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_200.02;1\r\n"}});
    EXPECT_EQ(detectIso(dir), Platform::PlayStation2);
    EXPECT_EQ(detectCd(dir, ps2, true), Platform::PlayStation2);

    makeIso(dir, "PSP GAME", {{"UMD_DATA.BIN", "ULUS-10000|0000000000000000|0001|G"}, {"PSP_GAME/PARAM.SFO", "x"}});
    EXPECT_EQ(detectIso(dir), Platform::Psp);
    // Neither a system identifier nor a PSP_GAME folder is given here: UMD_DATA.BIN has to be
    // enough.
    makeIso(dir, "", {{"UMD_DATA.BIN", "ULUS-10000"}});
    EXPECT_EQ(detectIso(dir), Platform::Psp);

    const auto plain = makeIso(dir, "LINUX", {{"README.TXT", "hello"}});
    EXPECT_EQ(detectIso(dir), Platform::Unknown);
    EXPECT_EQ(detectCd(dir, plain, true), Platform::Unknown);

    // Only the first 16 bytes differ from the image just reported as Unknown. The cooked form
    // keeps them at the very start of the track.
    auto saturn = plain;
    std::memcpy(saturn.data(), "SEGA SEGASATURN ", 16);
    EXPECT_EQ(detectCd(dir, saturn, false), Platform::Saturn);
}

TEST(PlatformDetector, ShapesTheAutoPlan) {
    const CodecPlan psp = CodecPlan::resolve("auto", MediaKind::Dvd, Platform::Psp);
    EXPECT_EQ(psp.hunkBytes, 2048u);
    EXPECT_EQ(psp.codecList(), "zstd");
    const CodecPlan cd = CodecPlan::resolve("auto", MediaKind::Cd, Platform::PlayStation);
    EXPECT_EQ(cd.codecList(), "cdzs,cdfl");
    // hunkBytes can be 0, so callers must not divide by it unchecked.
    EXPECT_EQ(cd.hunkBytes, 0u);
    EXPECT_TRUE(cd.usesZstd());
}

TEST(CodecPlan, ResolvesModesAndLists) {
    struct Case {
        const char* codec;
        MediaKind kind;
        const char* codecs;
    };
    // Modes match in any letter case and blanks around list items are dropped. On CDs the general
    // names turn into their CD forms, so zstd gives cdzs, and a repeated codec counts once at its
    // first place: "flac,flac,zlib" gives "cdfl,cdzl".
    const Case cases[] = {
        {"chdman", MediaKind::Cd, "cdlz,cdzl,cdfl"},
        {"", MediaKind::GdRom, "cdlz,cdzl,cdfl"},
        {"chdman", MediaKind::Dvd, "lzma,zlib,huff,flac"},
        {"best", MediaKind::Cd, "cdlz,cdzl,cdfl"},
        {"BEST", MediaKind::HardDisk, "lzma,zlib,huff,flac"},
        {"auto", MediaKind::Raw, "zstd"},
        {"zstd, lzma ,zlib,huffman", MediaKind::Dvd, "zstd,lzma,zlib,huff"},
        {"zstd,lzma,zlib,flac", MediaKind::Cd, "cdzs,cdlz,cdzl,cdfl"},
        {"flac,flac,zlib", MediaKind::Cd, "cdfl,cdzl"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodecPlan::resolve(c.codec, c.kind, Platform::Unknown).codecList(), c.codecs) << c.codec;
    const CodecPlan chdman = CodecPlan::resolve("chdman", MediaKind::Cd, Platform::Unknown);
    // Data hunks may try Deflate as well as LZMA: the hunk's contents pick between them (TrialPredictor).
    EXPECT_EQ(chdman.dataMask, 0b011u);
    // Bit n of a mask stands for entry n of the codec list, here cdlz, cdzl, cdfl. So 0b110 lets
    // audio hunks try cdzl and cdfl, and 0b011 above lets data hunks try cdlz and cdzl. Reordering
    // the list changes what the masks mean.
    EXPECT_EQ(chdman.audioMask, 0b110u);
    const CodecPlan best = CodecPlan::resolve("best", MediaKind::Cd, Platform::Unknown);
    EXPECT_EQ(best.dataMask, 0b011u);
    // 32 CD frames of 2,352 sector bytes plus 96 subcode bytes, 78,336 bytes in all.
    EXPECT_EQ(best.hunkBytes, 32u * 2448);
    EXPECT_FALSE(best.usesZstd());
}

} // namespace
} // namespace tessaly
