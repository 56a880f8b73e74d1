#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tessaly::fixture {

struct WaveFormat {
    uint16_t tag = 1; // 1: PCM
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
};

// Audio track files as rippers write them, from little-endian 16-bit PCM.
class AudioFiles {
public:
    // A RIFF WAVE file; `extraChunk` puts a LIST chunk before the data, as many rippers do.
    static void writeWave(const std::filesystem::path& path, const std::vector<uint8_t>& pcm,
                          WaveFormat format = WaveFormat(), bool extraChunk = false);
    // A FLAC file encoded with libFLAC (16-bit stereo at 44.1 kHz unless `rate` says otherwise).
    static void writeFlac(const std::filesystem::path& path, const std::vector<uint8_t>& pcm, uint32_t rate = 44100);
};

} // namespace tessaly::fixture
