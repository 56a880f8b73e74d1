/*
 * Encodes a hunk twice as 16-bit stereo samples, once per byte order, and keeps the shorter result
 * behind a one-byte mark that decode uses to pick the order.
 */
#include "codecs/flac_codec.h"

#include <algorithm>

#include "codecs/fourcc.h"
#include "util/error.h"

namespace tessaly {

FlacCodec::FlacCodec(uint32_t hunkBytes, const CodecOptions& options)
    : _flac(options), _blockSize(FlacStream::blockSize(hunkBytes, 2048)) {}

uint32_t FlacCodec::fourcc() const {
    return fourcc::Flac;
}

void FlacCodec::decode(std::span<const uint8_t> payload, std::span<uint8_t> hunk) {
    if (payload.empty() || (payload[0] != 'L' && payload[0] != 'B'))
        throw Error(ErrorCode::HunkCorrupt, "bad FLAC byte order mark");
    _flac.decode(payload.data() + 1, payload.size() - 1, _blockSize, payload[0] == 'B', hunk.data(), hunk.size());
}

bool FlacCodec::encode(std::span<const uint8_t> hunk, std::vector<uint8_t>& payload, size_t limit) {
    limit = std::min(limit, hunk.size());
    // Try both sample byte orders; little-endian wins ties.
    payload.assign(1, 'L');
    const bool little = _flac.encode(hunk.data(), hunk.size(), false, _blockSize, payload, limit);
    _other.assign(1, 'B');
    // After a little-endian success its size is the limit, so the second pass stops as soon as it
    // cannot win.
    const bool big = _flac.encode(hunk.data(), hunk.size(), true, _blockSize, _other, little ? payload.size() : limit);
    // Swapping also discards a partial little-endian result left by a failed pass.
    if (big && (!little || _other.size() < payload.size()))
        payload.swap(_other);
    return little || big;
}

} // namespace tessaly
