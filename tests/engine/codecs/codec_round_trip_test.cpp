// Every codec: encode then decode gives the input back; damaged payloads fail cleanly and leave the codec usable.
#include <gtest/gtest.h>

#include <cstring>

#include "../test_support.h"
#include "cd/cd_sector.h"
#include "codecs/fourcc.h"
#include "codecs/hunk_codec.h"
#include "util/error.h"

namespace tessaly {
namespace {

// A CD hunk: Mode 1 sectors with valid ECC, audio frames, a zero frame, some subcode.
std::vector<uint8_t> cdHunk(uint32_t frames, uint32_t seed) {
    // The result is frames * FrameBytes long and depends only on its arguments, so a failure can
    // be repeated.
    std::vector<uint8_t> hunk(frames * cdsector::FrameBytes, 0);
    const auto user = test::structuredData(2048 * frames, seed);
    const auto pcm = test::audioData(2352 * frames, seed);
    // With 8 frames, 0, 3 and 6 become Mode 1 sectors, 1, 4 and 7 audio, while 2 and 5 keep the
    // zeros from the allocation.
    for (uint32_t f = 0; f < frames; ++f) {
        uint8_t* frame = &hunk[f * cdsector::FrameBytes];
        if (f % 3 == 0)
            cdsector::buildMode1(frame, 1000 + f, &user[f * 2048]);
        else if (f % 3 == 1)
            std::memcpy(frame, &pcm[f * 2352], 2352);
        // The 96 bytes after the 2352 of sector data are subcode, and the modulo keeps the index
        // inside them. Frame 2 sets byte 2354 to 2; odd frames keep an empty subcode.
        if (f % 2 == 0)
            frame[2352 + f % 96] = uint8_t(f);
    }
    return hunk;
}

// One codec at one hunk size. `cd` selects CD frames as input, and hunkBytes must then be a
// multiple of 2448: 19584 is 8 frames.
struct CodecCase {
    const char* name;
    uint32_t tag;
    uint32_t hunkBytes;
    bool cd;
};

class CodecRoundTrip : public ::testing::TestWithParam<CodecCase> {};

TEST_P(CodecRoundTrip, DecodesWhatItEncodes) {
    const CodecCase& c = GetParam();
    // One instance handles all the inputs below, so state left over from one hunk would show in
    // the next.
    auto codec = HunkCodec::create(c.tag, c.hunkBytes);
    EXPECT_EQ(codec->fourcc(), c.tag);
    std::vector<std::vector<uint8_t>> inputs;
    if (c.cd) {
        inputs.push_back(cdHunk(c.hunkBytes / 2448, 1));
        inputs.push_back(std::vector<uint8_t>(c.hunkBytes, 0));
    } else {
        inputs.push_back(test::structuredData(c.hunkBytes, 2));
        inputs.push_back(test::audioData(c.hunkBytes, 3));
        inputs.push_back(std::vector<uint8_t>(c.hunkBytes, 0x55));
    }
    for (const auto& input : inputs) {
        std::vector<uint8_t> payload, output(c.hunkBytes);
        if (!codec->encode(input, payload))
            continue; // not smaller: a writer stores it raw
        EXPECT_LT(payload.size(), input.size());
        codec->decode(payload, output);
        EXPECT_EQ(output, input);
        // Damage: truncated and flipped payloads throw (or, rarely, decode to different bytes) but never crash.
        std::vector<uint8_t> damaged(payload.begin(), payload.begin() + payload.size() / 2);
        // Half a payload must always be refused, unlike the flipped bytes below, which may still
        // decode.
        EXPECT_THROW(codec->decode(damaged, output), Error);
        // Hits the start, a third of the way in and the last byte, one at a time, each on a new
        // copy of the payload.
        for (size_t at : {size_t(0), payload.size() / 3, payload.size() - 1}) {
            damaged = payload;
            damaged[at] ^= 0x5A;
            // No failure is recorded when decode returns normally; only the code of a thrown error
            // is checked.
            try {
                codec->decode(damaged, output);
            } catch (const Error& e) {
                EXPECT_EQ(e.code(), ErrorCode::HunkCorrupt);
            }
        }
        // Codec state kept between hunks survives the damage.
        std::fill(output.begin(), output.end(), uint8_t(0));
        // The output was zeroed first, so bytes left from an earlier decode cannot pass for a
        // fresh result.
        codec->decode(payload, output);
        EXPECT_EQ(output, input);
    }
    // Pure noise never shrinks.
    std::vector<uint8_t> payload;
    if (!c.cd) {
        EXPECT_FALSE(codec->encode(test::randomData(c.hunkBytes, 9), payload));
    }
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. The 27-frame cases repeat two CD codecs with a larger hunk of 66096 bytes.
INSTANTIATE_TEST_SUITE_P(
    All, CodecRoundTrip,
    ::testing::Values(CodecCase{"zlib", fourcc::Zlib, 4096, false}, CodecCase{"lzma", fourcc::Lzma, 4096, false},
                      CodecCase{"zstd", fourcc::Zstd, 8192, false}, CodecCase{"huff", fourcc::Huff, 4096, false},
                      CodecCase{"flac", fourcc::Flac, 19584, false}, CodecCase{"cdzl", fourcc::CdZlib, 19584, true},
                      CodecCase{"cdlz", fourcc::CdLzma, 19584, true}, CodecCase{"cdzs", fourcc::CdZstd, 19584, true},
                      CodecCase{"cdfl", fourcc::CdFlac, 19584, true},
                      CodecCase{"cdlz_27_frames", fourcc::CdLzma, 27 * 2448, true},
                      CodecCase{"cdfl_27_frames", fourcc::CdFlac, 27 * 2448, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HunkCodec, RefusesUnknownCodecsAndBadSizes) {
    EXPECT_THROW(HunkCodec::create(makeFourcc("avhu"), 4096), Error);
    // 4096 is not a whole number of 2448-byte frames.
    EXPECT_THROW(HunkCodec::create(fourcc::CdLzma, 4096), Error);
    // An odd size cannot hold whole 16-bit samples.
    EXPECT_THROW(HunkCodec::create(fourcc::Flac, 4097), Error);
}

} // namespace
} // namespace tessaly
