#include "ops/trial_predictor.h"

#include "cd/cd_sector.h"
#include "codecs/fourcc.h"

#include <array>
#include <cmath>
#include <cstring>

namespace tessaly {

namespace {

// Measured on mixed discs at 8 and 32 frames per hunk: user data within 640/n bits per byte of the 8 bits of
// random data (n bytes of random data fall about 184/n bits short), with almost no repeated 4-byte strings, is
// stored compressed files, on which Deflate wins (by about 0.6 %) in every hunk measured; below the lower bound
// Deflate practically never wins.
constexpr double RandomShortfall = 640;
constexpr double RandomRepeats = 0.01;
constexpr double PlainEntropy = 7.0;
// The best mode's four-times-larger hunks: Deflate still wins a few of them between 6.5 and 7 bits per byte
// (a few hundred bytes on a 300 MB disc), none below 6.5 on the discs measured, where its trial cost a third of
// the mode's time.
constexpr double BestPlainEntropy = 6.5;
// Music repeats almost no sample within a hunk; silence and loops repeat most.
constexpr double RepetitiveAudio = 0.125;

constexpr size_t UserStart = 16;
constexpr size_t UserEnd = 2064;

uint32_t slotOf(const std::vector<uint32_t>& codecs, uint32_t codec) {
    for (size_t slot = 0; slot < codecs.size(); ++slot)
        if (codecs[slot] == codec)
            return 1u << slot;
    return 0;
}

} // namespace

TrialPredictor::TrialPredictor(const CodecPlan& plan) {
    if (plan.mode != CodecPlan::Mode::Chdman && plan.mode != CodecPlan::Mode::Best)
        return;
    _lzma = slotOf(plan.codecs, fourcc::CdLzma);
    _zlib = slotOf(plan.codecs, fourcc::CdZlib);
    // The best mode tries LZMA on random-looking data too: even its rare wins there would make the file larger.
    _skipLzmaOnRandom = plan.mode == CodecPlan::Mode::Chdman;
    _plainEntropy = plan.mode == CodecPlan::Mode::Chdman ? PlainEntropy : BestPlainEntropy;
}

double TrialPredictor::userDataEntropy(std::span<const uint8_t> frames) {
    std::array<uint32_t, 256> counts{};
    size_t total = 0;
    for (size_t frame = 0; frame + cdsector::FrameBytes <= frames.size(); frame += cdsector::FrameBytes) {
        for (size_t i = frame + UserStart; i < frame + UserEnd; ++i)
            counts[frames[i]]++;
        total += UserEnd - UserStart;
    }
    double bits = 0;
    for (uint32_t count : counts)
        if (count)
            bits -= double(count) * std::log2(double(count) / double(total));
    return total ? bits / double(total) : 0;
}

namespace {

// Share of the 4-byte words at every `step` bytes of [begin, end) of each frame that equal a recently seen one.
double repeatedWords(std::span<const uint8_t> frames, size_t begin, size_t end, size_t step) {
    std::array<uint32_t, 4096> recent{};
    size_t repeats = 0, words = 0;
    for (size_t frame = 0; frame + cdsector::FrameBytes <= frames.size(); frame += cdsector::FrameBytes)
        for (size_t i = frame + begin; i + 4 <= frame + end; i += step) {
            uint32_t word;
            std::memcpy(&word, frames.data() + i, sizeof word);
            uint32_t& slot = recent[(word * 2654435761u) >> 20];
            repeats += slot == word;
            slot = word;
            ++words;
        }
    return words ? double(repeats) / double(words) : 0;
}

} // namespace

double TrialPredictor::repeatedStrings(std::span<const uint8_t> frames) {
    return repeatedWords(frames, UserStart, UserEnd, 1);
}

double TrialPredictor::repeatedSamples(std::span<const uint8_t> frames) {
    return repeatedWords(frames, 0, cdsector::SectorBytes, 4);
}

uint32_t TrialPredictor::operator()(uint32_t, std::span<const uint8_t> data) const {
    if (!_zlib || !_lzma || data.size() % cdsector::FrameBytes != 0)
        return _all;
    size_t synced = 0, frames = 0;
    for (size_t at = 0; at < data.size(); at += cdsector::FrameBytes, ++frames)
        synced += cdsector::hasSync(data.data() + at);
    if (synced == frames) {
        const double entropy = userDataEntropy(data);
        const double userBytes = double(frames * (UserEnd - UserStart));
        if (_skipLzmaOnRandom && entropy >= 8 - RandomShortfall / userBytes && repeatedStrings(data) < RandomRepeats)
            return _all & ~_lzma;
        if (entropy < _plainEntropy)
            return _all & ~_zlib;
        return _all;
    }
    if (synced == 0 && repeatedSamples(data) < RepetitiveAudio)
        return _all & ~_zlib;
    return _all;
}

} // namespace tessaly
