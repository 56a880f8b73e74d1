/*
 * Declares the Zstandard codec, which keeps one library context per direction between calls.
 */
#pragma once

#include <zstd.h>

#include "codecs/hunk_codec.h"

namespace tessaly {

// `zstd`: one Zstandard frame.
class ZstdCodec : public HunkCodec {
public:
    explicit ZstdCodec(const CodecOptions& options);
    ~ZstdCodec() override;
    uint32_t fourcc() const override;
    void decode(std::span<const uint8_t> payload, std::span<uint8_t> hunk) override;
    bool encode(std::span<const uint8_t> hunk, std::vector<uint8_t>& payload, size_t limit) override;
    using HunkCodec::encode;
    // Appends after the existing contents of `payload`, and on false restores its former size.
    bool encodeLimited(std::span<const uint8_t> data, std::vector<uint8_t>& payload, size_t limit);

private:
    // Owned by this object; null until the first call that needs it.
    ZSTD_CCtx* _cctx = nullptr;
    ZSTD_DCtx* _dctx = nullptr;
    CodecOptions _options;
};

} // namespace tessaly
