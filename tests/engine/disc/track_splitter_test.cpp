/*
 * Feeds made-up CHD images of 2,448-byte frames to the splitter and checks the bytes it hands out
 * for each track, and the catalog number it finds in the subcode. A splitter is built from a track
 * list and a callback, fed the image in order, and flushed before the collected files are
 * compared.
 */
#include "cd/cd_track_splitter.h"

#include <gtest/gtest.h>

#include <numeric>

namespace tessaly {
namespace {

CdTrack track(int number, CdTrackType type, uint32_t frames, uint32_t pad = 0,
              CdSubcodeType sub = CdSubcodeType::None) {
    CdTrack t;
    t.number = number;
    t.type = type;
    t.frames = frames;
    t.pad = pad;
    t.subcode = sub;
    return t;
}

// Neighbouring bytes differ by 31, and the same place in the next frame by 113, so data taken from
// a wrong offset or frame shows up.
std::vector<uint8_t> frames(size_t count) {
    std::vector<uint8_t> out(count * 2448);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint8_t(i * 31 + i / 2448);
    return out;
}

TEST(CdTrackSplitter, KeepsTrackBytesAndDropsPaddingPadAndSubcode) {
    // Track 1: 2 cooked frames (2 padding); track 2: 3 audio frames of which 1 pad (1 padding); track 3: 1 raw.
    const CdToc toc({track(1, CdTrackType::Mode1, 2, 0, CdSubcodeType::Rw), track(2, CdTrackType::Audio, 3, 1),
                     track(3, CdTrackType::Mode2Raw, 1)},
                    true);
    const std::vector<uint8_t> image = frames(toc.totalChdFrames());
    // The output must not depend on how the image is cut: single bytes, pieces that straddle
    // frames, whole frames, and everything at once.
    for (const size_t piece : {size_t(1), size_t(1000), size_t(2448), image.size()}) {
        std::vector<std::vector<uint8_t>> files(3);
        CdTrackSplitter splitter(toc, [&files](size_t t, std::span<const uint8_t> data) {
            files[t].insert(files[t].end(), data.begin(), data.end());
        });
        for (size_t at = 0; at < image.size(); at += piece)
            splitter.feed(std::span<const uint8_t>(image.data() + at, std::min(piece, image.size() - at)));
        splitter.flush();
        std::vector<uint8_t> expected1, expected2, expected3;
        for (size_t f = 0; f < 2; ++f)
            expected1.insert(expected1.end(), image.begin() + f * 2448, image.begin() + f * 2448 + 2048);
        // Track 2 starts at frame 4, after two frames and two of padding; frame 6 is its pad and
        // is left out. b ^ 1 swaps each byte pair, since audio samples change byte order on the
        // way out.
        for (size_t f = 4; f < 6; ++f)
            for (size_t b = 0; b < 2352; ++b)
                expected2.push_back(image[f * 2448 + (b ^ 1)]);
        expected3.assign(image.begin() + 8 * 2448, image.begin() + 8 * 2448 + 2352);
        EXPECT_EQ(files[0], expected1) << piece;
        EXPECT_EQ(files[1], expected2) << piece;
        EXPECT_EQ(files[2], expected3) << piece;
        // The predicted sizes must match what was written: 4,096, 4,704 and 2,352 bytes.
        for (size_t t = 0; t < 3; ++t)
            EXPECT_EQ(files[t].size(), CdTrackSplitter::trackFileBytes(toc.tracks()[t]));
    }
}

TEST(CdTrackSplitter, FindsTheCatalogNumberInRawSubcode) {
    const CdToc toc({track(1, CdTrackType::Mode1Raw, 1, 0, CdSubcodeType::RwRaw)}, false);
    // Q channel: ADR 2, digits 0724384960650, CRC, spread over bit 6 of the 96 subcode bytes.
    uint8_t q[12] = {0x02, 0x07, 0x24, 0x38, 0x49, 0x60, 0x65, 0x00, 0x00, 0x10, 0, 0};
    // CRC-16 with polynomial 0x1021 over the first ten bytes, stored inverted and high byte first.
    uint16_t crc = 0;
    for (int i = 0; i < 10; ++i) {
        crc ^= uint16_t(q[i] << 8);
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    crc = uint16_t(~crc);
    q[10] = uint8_t(crc >> 8), q[11] = uint8_t(crc);
    std::vector<uint8_t> image(4 * 2448);
    // Bit i of Q, highest first, goes to subcode byte i, behind the 2,352 sector bytes.
    for (int i = 0; i < 96; ++i)
        image[2352 + i] = uint8_t(((q[i / 8] >> (7 - i % 8)) & 1) << 6);
    CdTrackSplitter splitter(toc, [](size_t, std::span<const uint8_t>) {});
    splitter.feed(image);
    ASSERT_TRUE(splitter.mediaCatalogNumber());
    EXPECT_EQ(*splitter.mediaCatalogNumber(), "0724384960650");

    // Byte 90 carries a bit of q[11], so the digits stay intact and only the CRC fails.
    image[2352 + 90] ^= 0x40; // a CRC error: ignored
    CdTrackSplitter damaged(toc, [](size_t, std::span<const uint8_t>) {});
    damaged.feed(image);
    EXPECT_FALSE(damaged.mediaCatalogNumber());
}

} // namespace
} // namespace tessaly
