// The disc-format fuzzers' inputs replayed: inputs they once failed on (scripts/run-fuzzers saves them in
// regressions/), hostile shapes no file should be able to turn into a long read or a large allocation; then
// reader behaviour seen through the same in-memory files.
#include "../../../engine/fuzz/disc_format_harness.h"
#include "../support/disc_images.h"
#include "../support/ecm_packer.h"
#include "../support/test_files.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

std::vector<uint8_t> text(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(DiscFormatFuzz, FuzzerRegressionsStayFixed) {
    const std::filesystem::path dir = std::filesystem::path(TESSALY_TEST_SOURCE_DIR) / "regressions";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        const auto bytes = fixture::readFile(entry.path());
        if (name.rfind("nrg-", 0) == 0)
            fuzz::nrg(bytes.data(), bytes.size());
        else if (name.rfind("ecm-", 0) == 0)
            fuzz::ecm(bytes.data(), bytes.size());
        else if (name.rfind("toc-", 0) == 0)
            fuzz::toc(bytes.data(), bytes.size());
    }
}

TEST(DiscFormatFuzz, HostileShapesEndInAnError) {
    // An ECM head claiming 2^32 sectors, a chunk claiming 4 GiB, a sheet of 99 tracks of 100 minutes of silence.
    const std::vector<uint8_t> ecm = {'E', 'C', 'M', 0, 0xFD, 0xFF, 0xFF, 0xFF, 0x3F, 1, 2, 3};
    std::vector<uint8_t> nrg(64, 0);
    const uint8_t chunk[] = {'D', 'A', 'O', 'X', 0xFF, 0xFF, 0xFF, 0xF0};
    std::copy(chunk, chunk + 8, nrg.begin());
    const uint8_t footer[] = {'N', 'E', 'R', '5', 0, 0, 0, 0, 0, 0, 0, 0};
    nrg.insert(nrg.end(), footer, footer + 12);
    std::string sheet;
    for (int i = 0; i < 99; ++i)
        sheet += "TRACK AUDIO\nSILENCE 99:59:74\n";
    fuzz::ecm(ecm.data(), ecm.size());
    fuzz::nrg(nrg.data(), nrg.size());
    fuzz::toc(reinterpret_cast<const uint8_t*>(sheet.data()), sheet.size());
    const auto packed = fixture::EcmPacker::pack(fixture::DiscImages::mode1(0, 20, 3));
    fuzz::ecm(packed.data(), packed.size());
    const auto toc = text("TRACK MODE1\nDATAFILE \"a\" #0 1\nTRACK AUDIO\nFILE \"b\" 0\nSTART\n");
    fuzz::toc(toc.data(), toc.size());
}

// Reads in any order give the packed image's bytes, and the checksum is still checked once the end is reached.
TEST(DiscFormatReaders, EcmReadsInAnyOrderGiveTheImage) {
    std::vector<uint8_t> image = fixture::DiscImages::mode2(0, 900, 5);
    const auto audio = fixture::DiscImages::audio(300, 6);
    image.insert(image.end(), audio.begin(), audio.end());
    image.resize(image.size() + 1000, 7); // a partial sector at the end
    const auto packed = fixture::EcmPacker::pack(image);
    auto file = EcmTrackFile::open(std::make_unique<fuzz::MemoryTrackFile>(packed.data(), packed.size()), nullptr);
    ASSERT_EQ(file->size(), image.size());
    std::vector<uint8_t> got(image.size());
    // Backwards in uneven steps across record and seek-point boundaries.
    const size_t step = 777777;
    for (size_t end = image.size(); end > 0;) {
        const size_t start = end > step ? end - step : 0;
        file->read(start, std::span(got).subspan(start, end - start));
        end = start;
    }
    EXPECT_TRUE(got == image);

    auto damaged = packed;
    damaged[damaged.size() - 1] ^= 1; // the stored checksum
    auto bad = EcmTrackFile::open(std::make_unique<fuzz::MemoryTrackFile>(damaged.data(), damaged.size()), nullptr);
    std::vector<uint8_t> tail(10);
    EXPECT_THROW(bad->read(image.size() - tail.size(), tail), Error);
}

// A track-at-once Nero image (ETN2 / ETNF): tracks from their records, the gaps between them as pregaps not in
// the file.
TEST(DiscFormatReaders, TrackAtOnceNeroImagesListTheirTracks) {
    for (const bool wide : {true, false}) {
        std::vector<uint8_t> image(100 * 2048 + 200 * 2352, 1);
        std::vector<uint8_t> body;
        auto be = [&body](uint64_t value, int bytes) {
            for (int i = bytes - 1; i >= 0; --i)
                body.push_back(uint8_t(value >> (8 * i)));
        };
        const int word = wide ? 8 : 4;
        // Offset, length, mode, start LBA, reserved.
        be(0, word), be(100 * 2048, word), be(0x00, 4), be(0, 4), be(0, word - 4 + 4);
        be(100 * 2048, word), be(200 * 2352, word), be(0x07, 4), be(250, 4), be(0, word - 4 + 4);
        const uint64_t first = image.size();
        const std::string id = wide ? "ETN2" : "ETNF";
        image.insert(image.end(), id.begin(), id.end());
        for (int i = 3; i >= 0; --i)
            image.push_back(uint8_t(body.size() >> (8 * i)));
        image.insert(image.end(), body.begin(), body.end());
        image.insert(image.end(), {'E', 'N', 'D', '!', 0, 0, 0, 0});
        if (wide) {
            image.insert(image.end(), {'N', 'E', 'R', '5'});
            for (int i = 7; i >= 0; --i)
                image.push_back(uint8_t(first >> (8 * i)));
        } else {
            image.insert(image.end(), {'N', 'E', 'R', 'O'});
            for (int i = 3; i >= 0; --i)
                image.push_back(uint8_t(first >> (8 * i)));
        }
        fuzz::MemoryTrackFile file(image.data(), image.size());
        NullJobControl job;
        const CdLayout layout = NrgImage::layout(file, job);
        ASSERT_EQ(layout.tracks.size(), 2u) << id;
        EXPECT_EQ(layout.tracks[0].type, CdTrackType::Mode1);
        EXPECT_EQ(layout.tracks[0].frames, 100u);
        EXPECT_EQ(layout.tracks[1].type, CdTrackType::Audio);
        EXPECT_EQ(layout.tracks[1].frames, 200u);
        EXPECT_EQ(layout.tracks[1].pregap, 150u);
        EXPECT_FALSE(layout.tracks[1].pregapStored);
        EXPECT_EQ(layout.extents[1][0].byteOffset, 100u * 2048);
    }
}

} // namespace
} // namespace tessaly
