#pragma once

#include "codecs/flac_stream.h"
#include "codecs/hunk_codec.h"

namespace tessaly {

// `flac`: the hunk as 16-bit stereo PCM; a leading 'L' or 'B' byte says which sample byte order won.
class FlacCodec : public HunkCodec {
public:
    FlacCodec(uint32_t hunkBytes, const CodecOptions& options);
    uint32_t fourcc() const override;
    void decode(std::span<const uint8_t> payload, std::span<uint8_t> hunk) override;
    bool encode(std::span<const uint8_t> hunk, std::vector<uint8_t>& payload, size_t limit) override;
    using HunkCodec::encode;

private:
    FlacStream _flac;
    uint32_t _blockSize;
    std::vector<uint8_t> _other;
};

} // namespace tessaly
