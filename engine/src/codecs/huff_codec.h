#pragma once

#include "codecs/hunk_codec.h"

namespace tessaly {

// `huff`: a per-hunk static Huffman code over bytes (max 16 bits), its lengths sent Huffman-coded.
class HuffCodec : public HunkCodec {
public:
    uint32_t fourcc() const override;
    void decode(std::span<const uint8_t> payload, std::span<uint8_t> hunk) override;
    bool encode(std::span<const uint8_t> hunk, std::vector<uint8_t>& payload, size_t limit) override;
    using HunkCodec::encode;
};

} // namespace tessaly
