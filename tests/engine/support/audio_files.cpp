/*
 * Wraps raw PCM bytes in a WAVE or FLAC file. The WAVE writer builds the whole file in memory with
 * the little-endian helpers, then patches the RIFF size once the length is known. The FLAC writer
 * widens the samples to the 32-bit integers libFLAC takes and lets the library write the file,
 * throwing when it cannot.
 */
#include "audio_files.h"

#include <FLAC/stream_encoder.h>

#include <stdexcept>
#include <string>

#include "test_files.h"

namespace tessaly::fixture {

namespace {

void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void putTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(tag[i]));
}

} // namespace

void AudioFiles::writeWave(const std::filesystem::path& path, const std::vector<uint8_t>& pcm, WaveFormat format,
                           bool extraChunk) {
    std::vector<uint8_t> out;
    putTag(out, "RIFF");
    put32(out, 0); // patched below
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, format.tag);
    put16(out, format.channels);
    put32(out, format.rate);
    // Bytes per second: 44100 * 2 * 16 / 8 = 176400 with the defaults.
    put32(out, format.rate * format.channels * format.bits / 8);
    put16(out, format.channels * format.bits / 8);
    put16(out, format.bits);
    if (extraChunk) {
        putTag(out, "LIST");
        // Four bytes of "INFO" and two more; an even size needs no RIFF pad byte.
        put32(out, 6);
        out.insert(out.end(), {'I', 'N', 'F', 'O', 'x', 'y'});
    }
    putTag(out, "data");
    put32(out, static_cast<uint32_t>(pcm.size()));
    out.insert(out.end(), pcm.begin(), pcm.end());
    // The RIFF size leaves out its own tag and size field: the PCM length plus 36 without the LIST
    // chunk.
    const uint32_t riffSize = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = uint8_t(riffSize >> (8 * i));
    writeFile(path, out);
}

void AudioFiles::writeFlac(const std::filesystem::path& path, const std::vector<uint8_t>& pcm, uint32_t rate) {
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    // Four bytes make one stereo sample: two channels of 16 bits.
    const uint32_t samples = static_cast<uint32_t>(pcm.size() / 4);
    FLAC__stream_encoder_set_channels(encoder, 2);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, rate);
    FLAC__stream_encoder_set_total_samples_estimate(encoder, samples);
    if (FLAC__stream_encoder_init_file(encoder, path.c_str(), nullptr, nullptr) != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        throw std::runtime_error("cannot create " + path.string());
    std::vector<FLAC__int32> interleaved(size_t(samples) * 2);
    for (size_t i = 0; i < interleaved.size(); ++i)
        interleaved[i] = int16_t(pcm[2 * i] | pcm[2 * i + 1] << 8);
    // finish writes out what the encoder still buffers, so its result counts as well.
    const bool ok = FLAC__stream_encoder_process_interleaved(encoder, interleaved.data(), samples) &&
                    FLAC__stream_encoder_finish(encoder);
    FLAC__stream_encoder_delete(encoder);
    if (!ok)
        throw std::runtime_error("cannot encode " + path.string());
}

} // namespace tessaly::fixture
