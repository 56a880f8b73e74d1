#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/codec_options.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

namespace tessaly {

namespace flacstream {
struct DecodeSource;
}

// Headerless FLAC as CHD stores it: 16-bit stereo 44.1 kHz frames with no `fLaC` marker and no metadata. The
// decoder feeds libFLAC a synthetic STREAMINFO so any block size decodes.
class FlacStream {
public:
    explicit FlacStream(const CodecOptions& options);
    ~FlacStream();
    FlacStream(const FlacStream&) = delete;
    FlacStream& operator=(const FlacStream&) = delete;

    // The block size readers assume: bytes/4 stereo samples halved until at most `limit`.
    static uint32_t blockSize(uint32_t bytes, uint32_t limit);

    // Appends FLAC frames for `bytes` of 16-bit stereo PCM (big- or little-endian samples) to `out`. Returns
    // false when libFLAC fails or the output reaches `limit` bytes.
    bool encode(const uint8_t* pcm, size_t bytes, bool bigEndian, uint32_t blockSize, std::vector<uint8_t>& out,
                size_t limit);

    // Decodes exactly `bytes` of PCM into `pcm` from the frames at `data`; returns how many input bytes the frames
    // used. Throws Error(HunkCorrupt) on damaged data.
    size_t decode(const uint8_t* data, size_t size, uint32_t blockSize, bool bigEndian, uint8_t* pcm, size_t bytes);

private:
    // Initialises the decoder for a block size and feeds it the stream header; later hunks only flush it.
    void _startDecoder(uint32_t blockSize);

    CodecOptions _options;
    FLAC__StreamEncoder* _encoder = nullptr;
    FLAC__StreamDecoder* _decoder = nullptr;
    uint32_t _decoderBlockSize = 0; // 0: the decoder needs starting
    std::unique_ptr<flacstream::DecodeSource> _source;
    std::vector<uint8_t> _header;
    std::vector<int32_t> _samples;
};

} // namespace tessaly
