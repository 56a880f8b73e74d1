#pragma once

#include <zlib.h>

#include "codecs/hunk_codec.h"

namespace tessaly {

// `zlib`: raw Deflate (no zlib header or checksum).
class ZlibCodec : public HunkCodec {
public:
    explicit ZlibCodec(const CodecOptions& options);
    ~ZlibCodec() override;
    uint32_t fourcc() const override;
    void decode(std::span<const uint8_t> payload, std::span<uint8_t> hunk) override;
    bool encode(std::span<const uint8_t> hunk, std::vector<uint8_t>& payload, size_t limit) override;
    using HunkCodec::encode;
    // Appends the stream to `payload` when it is shorter than `limit` bytes.
    bool encodeLimited(std::span<const uint8_t> data, std::vector<uint8_t>& payload, size_t limit);

private:
    z_stream _deflate{};
    z_stream _inflate{};
    bool _deflateReady = false;
    bool _inflateReady = false;
    CodecOptions _options;
};

} // namespace tessaly
