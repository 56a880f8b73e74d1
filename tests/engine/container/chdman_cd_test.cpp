// A small mixed-mode CD (Mode 1 data with valid ECC, audio with a stored pregap) through chdman and our code.
#include <gtest/gtest.h>

#include <cstring>

#include "../test_support.h"
#include "cd/cd_sector.h"
#include "codecs/fourcc.h"
#include "container/chd_reader.h"
#include "container/chd_writer.h"
#include "util/null_job_control.h"

namespace tessaly {
namespace {

using test::runChdman;

// Builds one disc in two forms, the BIN that a CUE describes and the frames a CHD should hold for
// it, and checks chdman and our code against both. chdman's CHD must read back as the expected
// frames; our CHD, written from those frames with chdman's metadata, must have the same checksums
// and extract to the original BIN. A Zstandard variant is checked with our reader alone, and a
// last test reads a hard disk image made by createhd. The tests that need chdman skip without it.
constexpr uint32_t DataFrames = 301, AudioFrames = 450;

struct Disc {
    std::vector<uint8_t> bin;     // what the CUE points at
    std::vector<uint8_t> logical; // the CHD's expected frames: 2448 bytes each, tracks padded to 4 frames
};

Disc makeDisc() {
    Disc d;
    const auto user = test::structuredData(2048 * DataFrames, 21);
    // The BIN gets its full size first, as both the data sectors and the audio are then written in
    // place by offset.
    d.bin.resize(size_t(DataFrames + AudioFrames) * 2352);
    for (uint32_t f = 0; f < DataFrames; ++f)
        cdsector::buildMode1(&d.bin[f * 2352], f, &user[f * 2048]);
    const auto pcm = test::audioData(size_t(AudioFrames) * 2352, 22);
    std::memcpy(&d.bin[DataFrames * 2352], pcm.data(), pcm.size());

    // Turns a run of BIN sectors into CHD frames. It takes its input from `d.bin`, so both tracks
    // must be filled in before it is called.
    auto addTrack = [&](uint32_t first, uint32_t frames, bool audio) {
        for (uint32_t f = 0; f < frames; ++f) {
            // A frame is 2448 bytes: the 2352-byte sector, then 96 bytes for subcode, which stay
            // zero because the BIN has none.
            std::vector<uint8_t> frame(2448, 0);
            std::memcpy(frame.data(), &d.bin[(first + f) * 2352], 2352);
            // A CHD keeps CD audio samples big-endian while the BIN has them little-endian, so
            // each pair of bytes changes places. Data sectors are copied as they are.
            if (audio)
                for (size_t i = 0; i < 2352; i += 2)
                    std::swap(frame[i], frame[i + 1]);
            d.logical.insert(d.logical.end(), frame.begin(), frame.end());
        }
        // 301 frames leave a remainder of 1 and get 3 frames of padding; 450 leave 2 and get 2.
        // The outer % 4 turns the 4 that a whole multiple would give into 0. The disc comes to 304
        // + 452 = 756 frames.
        d.logical.resize(d.logical.size() + size_t((4 - frames % 4) % 4) * 2448);
    };
    addTrack(0, DataFrames, false);
    addTrack(DataFrames, AudioFrames, true);
    return d;
}

TEST(ChdmanCd, ReaderMatchesAndWriterIsAccepted) {
    if (!test::haveChdman())
        GTEST_SKIP() << "chdman not installed";
    const auto dir = test::scratchDir();
    const Disc disc = makeDisc();
    test::writeFile(dir / "disc.bin", disc.bin);
    std::FILE* cue = std::fopen((dir / "disc.cue").c_str(), "w");
    // CUE times count 75 frames a second: 00:04:01 is frame 301, right after the data track, and
    // 00:06:01 is frame 451. The 150 frames between them are the pregap stored in the BIN. These
    // times must follow DataFrames if it changes.
    std::fprintf(cue, "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                      "  TRACK 02 AUDIO\n    INDEX 00 00:04:01\n    INDEX 01 00:06:01\n");
    std::fclose(cue);
    std::string out;
    ASSERT_EQ(runChdman("createcd -i " + (dir / "disc.cue").string() + " -o " + (dir / "theirs.chd").string(), &out), 0)
        << out;

    ChdReader theirs(dir / "theirs.chd");
    EXPECT_EQ(theirs.info().unitBytes, 2448u);
    EXPECT_EQ(theirs.info().hunkBytes, 19584u);
    EXPECT_EQ(theirs.info().codecs[0], fourcc::CdLzma);
    // An assertion that stops the test, since the next check indexes the second entry.
    ASSERT_EQ(theirs.metadata().size(), 2u);
    // FRAMES:450 counts the 150 pregap frames too, and the V in VAUDIO says that their data is in
    // the file.
    EXPECT_EQ(theirs.metadata()[1].text(),
              "TRACK:2 TYPE:AUDIO SUBTYPE:NONE FRAMES:450 PREGAP:150 PGTYPE:VAUDIO PGSUB:NONE POSTGAP:0");
    ASSERT_EQ(test::readChd(theirs), disc.logical);

    // Our writer with chdman's default CD codecs and the same metadata.
    NullJobControl job;
    ChdWriterOptions o;
    o.codecs = {fourcc::CdLzma, fourcc::CdZlib, fourcc::CdFlac};
    o.hunkBytes = 19584;
    o.unitBytes = 2448;
    // 756 frames at 8 to a hunk make 94 full hunks and one of 4 frames, so the loops below must
    // shorten the last piece.
    o.logicalBytes = disc.logical.size();
    o.threads = 2;
    ChdWriter w(dir / "ours.chd", o, job);
    // The flags are copied along with tag and data because they decide whether an entry counts
    // towards the overall SHA-1 compared below.
    for (const MetadataEntry& m : theirs.metadata())
        w.addMetadata(m.tag, m.data, m.flags);
    for (size_t at = 0; at < disc.logical.size(); at += o.hunkBytes)
        w.appendHunk(std::span<const uint8_t>(disc.logical)
                         .subspan(at, std::min<size_t>(o.hunkBytes, disc.logical.size() - at)));
    const ChdWriteResult r = w.finish();
    // The raw SHA-1 depends on the frames alone; the other one also takes in the metadata, so it
    // shows a difference in either.
    EXPECT_EQ(r.rawSha1, theirs.info().rawSha1);
    EXPECT_EQ(r.sha1, theirs.info().sha1);
    std::printf("[ figures ] cd: ours %llu bytes, chdman %llu bytes, ratio %.4f\n", (unsigned long long)r.fileBytes,
                (unsigned long long)theirs.info().fileSize, double(r.fileBytes) / double(theirs.info().fileSize));
    EXPECT_LT(double(r.fileBytes), double(theirs.info().fileSize) * 1.01);

    EXPECT_EQ(runChdman("verify -i " + (dir / "ours.chd").string(), &out), 0) << out;
    ASSERT_EQ(runChdman("extractcd -i " + (dir / "ours.chd").string() + " -o " + (dir / "back.cue").string(), &out), 0)
        << out;
    // Extraction has to undo all that addTrack does: drop the subcode and padding and swap the
    // audio bytes back.
    EXPECT_EQ(test::readFile(dir / "back.bin"), disc.bin);

    // cdzs round trip through our own reader (chdman 0.251 has no Zstandard).
    o.codecs = {fourcc::CdZstd, fourcc::CdFlac};
    // The other options carry over from the first writer. No metadata is added, as this file is
    // read only by our reader, for its frames.
    ChdWriter z(dir / "zstd.chd", o, job);
    for (size_t at = 0; at < disc.logical.size(); at += o.hunkBytes)
        z.appendHunk(std::span<const uint8_t>(disc.logical)
                         .subspan(at, std::min<size_t>(o.hunkBytes, disc.logical.size() - at)));
    z.finish();
    EXPECT_EQ(test::readChd(ChdReader(dir / "zstd.chd")), disc.logical);
}

TEST(ChdmanHd, ReadsCreatehd) {
    if (!test::haveChdman())
        GTEST_SKIP() << "chdman not installed";
    const auto dir = test::scratchDir();
    auto data = test::structuredData(512 * 600, 31);
    test::writeFile(dir / "disk.img", data);
    std::string out;
    ASSERT_EQ(runChdman("createhd -i " + (dir / "disk.img").string() + " -o " + (dir / "disk.chd").string(), &out), 0)
        << out;
    ChdReader chd(dir / "disk.chd");
    EXPECT_EQ(chd.info().unitBytes, 512u);
    const MetadataEntry* gddd = chd.findMetadata(makeFourcc("GDDD"));
    ASSERT_NE(gddd, nullptr);
    EXPECT_NE(gddd->text().find("BPS:512"), std::string::npos);
    const auto back = test::readChd(chd);
    // The disk may come back longer than the image, so only its first part is compared. The size
    // check has to stop the test, or std::equal could read past the end of `back`.
    ASSERT_GE(back.size(), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
}

} // namespace
} // namespace tessaly
