#pragma once

#include <lzma.h>

#include "codecs/hunk_codec.h"

namespace tessaly {

// `lzma`: raw LZMA1 (lc 3, lp 0, pb 2) with no header and no end marker; the dictionary is derived from the
// input size, as every reader assumes.
class LzmaCodec : public HunkCodec {
public:
    LzmaCodec(uint32_t inputBytes, const CodecOptions& options);
    ~LzmaCodec() override;
    uint32_t fourcc() const override;
    void decode(std::span<const uint8_t> payload, std::span<uint8_t> hunk) override;
    bool encode(std::span<const uint8_t> hunk, std::vector<uint8_t>& payload, size_t limit) override;
    using HunkCodec::encode;
    bool encodeLimited(std::span<const uint8_t> data, std::vector<uint8_t>& payload, size_t limit);

    // Smallest 2^n or 3*2^n (at least 4096) holding `bytes`.
    static uint32_t dictionarySize(uint32_t bytes);

private:
    lzma_stream _encoder = LZMA_STREAM_INIT;
    lzma_stream _decoder = LZMA_STREAM_INIT;
    uint32_t _dictSize;
    CodecOptions _options;
};

} // namespace tessaly
