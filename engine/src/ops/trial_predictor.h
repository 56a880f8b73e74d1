#pragma once

#include "ops/codec_plan.h"

#include <cstdint>
#include <span>

namespace tessaly {

// Guesses from cheap measures of a CD hunk's bytes which of the plan's codecs can win, so that trial encodes
// that would lose are never run. In the default mode, data sectors whose user bytes look random (compressed
// files) go to Deflate, whose stored blocks beat LZMA there, and plain data skips Deflate, where LZMA wins
// anyway; the best mode tries LZMA on random-looking data as well, and skips Deflate only on plainer data.
// Audio skips Deflate unless its samples repeat (silence, loops), the only audio on which Deflate beats FLAC. Hunks
// mixing data and audio, and other media, try everything. Stateless, so one instance serves every writer thread.
class TrialPredictor {
public:
    explicit TrialPredictor(const CodecPlan& plan);

    // The compressor slots worth trying for this hunk (bit n = slot n).
    uint32_t operator()(uint32_t hunk, std::span<const uint8_t> data) const;

    // Order-0 entropy in bits per byte of the user data of every frame (bytes 16 .. 2063).
    static double userDataEntropy(std::span<const uint8_t> frames);
    // Share (0 .. 1) of the user data's 4-byte strings equal to a recently seen one.
    static double repeatedStrings(std::span<const uint8_t> frames);
    // Share (0 .. 1) of 4-byte stereo samples equal to a recently seen one.
    static double repeatedSamples(std::span<const uint8_t> frames);

private:
    uint32_t _all = 0xF;
    uint32_t _lzma = 0;
    uint32_t _zlib = 0;
    bool _skipLzmaOnRandom = false;
    double _plainEntropy = 0;
};

} // namespace tessaly
