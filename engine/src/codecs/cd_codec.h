#pragma once

#include <memory>

#include "codecs/hunk_codec.h"

namespace tessaly {

class ZlibCodec;
class LzmaCodec;
class ZstdCodec;

// `cdzl`, `cdlz`, `cdzs`: CD frames split into sector and subcode areas, sectors with verifiable ECC stored without
// sync and parity (a bitmap marks them), each area compressed by its own stream.
class CdCodec : public HunkCodec {
public:
    CdCodec(uint32_t tag, uint32_t hunkBytes, const CodecOptions& options);
    ~CdCodec() override;
    uint32_t fourcc() const override { return _tag; }
    void decode(std::span<const uint8_t> payload, std::span<uint8_t> hunk) override;
    bool encode(std::span<const uint8_t> hunk, std::vector<uint8_t>& payload, size_t limit) override;
    using HunkCodec::encode;

private:
    void _decodeStream(bool sectors, std::span<const uint8_t> in, std::span<uint8_t> out);
    bool _encodeStream(bool sectors, std::span<const uint8_t> in, std::vector<uint8_t>& out, size_t limit);

    uint32_t _tag;
    uint32_t _frames;
    std::unique_ptr<ZlibCodec> _zlib;
    std::unique_ptr<LzmaCodec> _lzma;
    std::unique_ptr<ZstdCodec> _zstd;
    std::vector<uint8_t> _sectors;
    std::vector<uint8_t> _subcode;
};

} // namespace tessaly
