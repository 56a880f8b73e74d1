/*
 * Makes repeatable track contents from a seed. userData mixes words with random bytes, mode1 and
 * mode2 wrap its 2,048-byte blocks into raw sectors through cdsector, and audio computes its
 * samples directly. Zero frames or blocks give an empty vector.
 */
#include "disc_images.h"

#include "cd/cd_sector.h"

#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace tessaly::fixture {

std::vector<uint8_t> DiscImages::userData(uint32_t blocks, uint32_t seed) {
    static const char* words[] = {"track ",  "sector ",  "hunk ",  "frame ", "disc ", "data ", "game ", "level ",
                                  "sprite ", "texture ", "model ", "sound ", "\n",    "0123 ", "index "};
    // The C++ standard fixes the mt19937 sequence for a given seed, and plain remainders avoid the
    // library distributions, whose results may differ between implementations.
    std::mt19937 random(seed);
    std::vector<uint8_t> out(size_t(blocks) * 2048);
    size_t pos = 0;
    while (pos < out.size()) {
        // Picks 0 to 14 index a word and 15 to 19 start a random run, so the bound of 15 must
        // match the length of the word list.
        const uint32_t pick = random() % 20;
        if (pick < 15) {
            const std::string word = words[pick];
            for (char c : word)
                if (pos < out.size())
                    out[pos++] = static_cast<uint8_t>(c);
        } else {
            // Stretches of incompressible bytes, as in compressed game assets.
            const uint32_t run = random() % 64;
            for (uint32_t i = 0; i < run && pos < out.size(); ++i)
                out[pos++] = static_cast<uint8_t>(random());
        }
    }
    return out;
}

std::vector<uint8_t> DiscImages::mode1(uint32_t lba, uint32_t frames, uint32_t seed) {
    const std::vector<uint8_t> user = userData(frames, seed);
    std::vector<uint8_t> out(size_t(frames) * cdsector::SectorBytes);
    for (uint32_t i = 0; i < frames; ++i)
        cdsector::buildMode1(out.data() + size_t(i) * cdsector::SectorBytes, lba + i, user.data() + size_t(i) * 2048);
    return out;
}

std::vector<uint8_t> DiscImages::mode2(uint32_t lba, uint32_t frames, uint32_t seed) {
    const std::vector<uint8_t> user = userData(frames, seed);
    std::vector<uint8_t> out(size_t(frames) * cdsector::SectorBytes);
    // The four subheader bytes stand twice, as Mode 2 stores them. In the third, 0x08 marks data,
    // and the clear bit 0x20 means Form 1.
    const uint8_t subheader[8] = {0, 0, 0x08, 0, 0, 0, 0x08, 0};
    for (uint32_t i = 0; i < frames; ++i)
        cdsector::buildMode2Form1(out.data() + size_t(i) * cdsector::SectorBytes, lba + i, subheader,
                                  user.data() + size_t(i) * 2048);
    return out;
}

std::vector<uint8_t> DiscImages::audio(uint32_t frames, uint32_t seed, bool silent) {
    std::vector<uint8_t> out(size_t(frames) * cdsector::SectorBytes);
    if (silent)
        return out;
    std::mt19937 random(seed);
    // Seed 3 gives 220 + 3 x 55 = 385 Hz on the left and 330 + 3 x 40 = 450 Hz on the right.
    const double left = 220.0 + seed % 7 * 55.0;
    const double right = 330.0 + seed % 5 * 40.0;
    // A left and right pair takes 4 bytes, so a sector holds 2,352 / 4 = 588 pairs.
    const size_t samples = out.size() / 4;
    for (size_t i = 0; i < samples; ++i) {
        const double t = double(i) / 44100.0;
        // The noise spans -32 to 31, so peaks stay near 9,032 and 7,032, well inside int16_t.
        const auto l = static_cast<int16_t>(9000 * std::sin(2 * M_PI * left * t) + int(random() % 64) - 32);
        const auto r = static_cast<int16_t>(7000 * std::sin(2 * M_PI * right * t) + int(random() % 64) - 32);
        out[4 * i] = uint8_t(l);
        out[4 * i + 1] = uint8_t(uint16_t(l) >> 8);
        out[4 * i + 2] = uint8_t(r);
        out[4 * i + 3] = uint8_t(uint16_t(r) >> 8);
    }
    return out;
}

} // namespace tessaly::fixture
