#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "codecs/codec_options.h"

namespace tessaly {

// One codec of a CHD v5 compressor slot, for hunks of a fixed size. An instance holds library state and scratch
// buffers, so it is not thread-safe: use one instance per thread (they are cheap to create).
class HunkCodec {
public:
    virtual ~HunkCodec() = default;

    // Creates the codec for a slot tag (fourcc::Zlib, fourcc::CdLzma, ...). Throws Error(Unsupported) for tags
    // this engine does not handle, Error(InvalidArgument) when hunkBytes does not suit the codec (CD codecs need
    // a multiple of 2448, flac a multiple of 4).
    static std::unique_ptr<HunkCodec> create(uint32_t fourcc, uint32_t hunkBytes, const CodecOptions& options = {});

    virtual uint32_t fourcc() const = 0;

    // Decodes a stored payload into exactly hunk.size() (= hunkBytes) bytes. Throws Error(HunkCorrupt) with a
    // short reason when the payload is damaged; never reads or writes outside the given spans.
    virtual void decode(std::span<const uint8_t> payload, std::span<uint8_t> hunk) = 0;

    // Encodes one whole hunk into fewer than `limit` bytes (at most hunk.size()). Returns false when the codec
    // cannot, giving up as soon as the output reaches the limit (the caller then keeps another codec's output
    // or stores the hunk raw); otherwise `payload` holds the stored bytes.
    virtual bool encode(std::span<const uint8_t> hunk, std::vector<uint8_t>& payload, size_t limit) = 0;
    // The same with the hunk's own size as the limit.
    bool encode(std::span<const uint8_t> hunk, std::vector<uint8_t>& payload) {
        return encode(hunk, payload, hunk.size());
    }
};

} // namespace tessaly
