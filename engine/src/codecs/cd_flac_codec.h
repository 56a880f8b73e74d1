#pragma once

#include "codecs/flac_stream.h"
#include "codecs/hunk_codec.h"
#include "codecs/zlib_codec.h"

namespace tessaly {

// `cdfl`: the sector area as big-endian 16-bit stereo FLAC frames, then the subcode area as raw Deflate. No length
// field separates them: the decoder learns where the FLAC frames end.
class CdFlacCodec : public HunkCodec {
public:
    CdFlacCodec(uint32_t hunkBytes, const CodecOptions& options);
    uint32_t fourcc() const override;
    void decode(std::span<const uint8_t> payload, std::span<uint8_t> hunk) override;
    bool encode(std::span<const uint8_t> hunk, std::vector<uint8_t>& payload, size_t limit) override;
    using HunkCodec::encode;

private:
    FlacStream _flac;
    ZlibCodec _zlib;
    uint32_t _frames;
    uint32_t _blockSize;
    std::vector<uint8_t> _sectors;
    std::vector<uint8_t> _subcode;
};

} // namespace tessaly
