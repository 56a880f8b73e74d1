/*
 * Compresses and expands hunks as raw Deflate with zlib. Each direction initialises its own stream
 * on first use and only resets it afterwards, so the allocated state is reused from hunk to hunk.
 * The ready flags record which streams exist, and the destructor ends just those.
 */
#include "codecs/zlib_codec.h"

#include <algorithm>

#include "codecs/fourcc.h"
#include "util/error.h"

#include <new>

namespace tessaly {

ZlibCodec::ZlibCodec(const CodecOptions& options) : _options(options) {}

ZlibCodec::~ZlibCodec() {
    if (_deflateReady)
        deflateEnd(&_deflate);
    if (_inflateReady)
        inflateEnd(&_inflate);
}

uint32_t ZlibCodec::fourcc() const {
    return fourcc::Zlib;
}

void ZlibCodec::decode(std::span<const uint8_t> payload, std::span<uint8_t> hunk) {
    if (!_inflateReady) {
        // Negative window bits select raw Deflate, here with a 32 KiB window; the encoder below
        // uses the same value.
        if (inflateInit2(&_inflate, -15) != Z_OK)
            throw std::bad_alloc();
        _inflateReady = true;
    } else {
        inflateReset(&_inflate);
    }
    _inflate.next_in = const_cast<Bytef*>(payload.data());
    _inflate.avail_in = uInt(payload.size());
    _inflate.next_out = hunk.data();
    _inflate.avail_out = uInt(hunk.size());
    const int rc = inflate(&_inflate, Z_FINISH);
    // Z_STREAM_END alone is not enough, as a valid stream may end early; total_out, zeroed by the
    // reset, must equal the hunk size.
    if (rc != Z_STREAM_END || _inflate.total_out != hunk.size())
        throw Error(ErrorCode::HunkCorrupt, "bad Deflate data");
}

bool ZlibCodec::encodeLimited(std::span<const uint8_t> data, std::vector<uint8_t>& payload, size_t limit) {
    if (!_deflateReady) {
        if (deflateInit2(&_deflate, _options.zlibLevel, Z_DEFLATED, -15, _options.zlibMemLevel,
                         _options.zlibStrategy) != Z_OK)
            throw Error(ErrorCode::InvalidArgument, "Invalid zlib settings");
        _deflateReady = true;
    } else {
        deflateReset(&_deflate);
    }
    if (limit == 0)
        return false;
    const size_t base = payload.size();
    // One byte less than the limit, so a stream that fits is strictly shorter. The check for 0
    // above keeps the subtraction from wrapping.
    payload.resize(base + limit - 1);
    _deflate.next_in = const_cast<Bytef*>(data.data());
    _deflate.avail_in = uInt(data.size());
    _deflate.next_out = payload.data() + base;
    _deflate.avail_out = uInt(limit - 1);
    const int rc = deflate(&_deflate, Z_FINISH);
    if (rc != Z_STREAM_END) {
        payload.resize(base);
        return false;
    }
    // total_out counts this stream alone, so base is added to keep the bytes that were there
    // before.
    payload.resize(base + _deflate.total_out);
    return true;
}

bool ZlibCodec::encode(std::span<const uint8_t> hunk, std::vector<uint8_t>& payload, size_t limit) {
    payload.clear();
    // Capping at the hunk size means success always saves at least one byte; an empty hunk gives
    // limit 0 and returns false.
    return encodeLimited(hunk, payload, std::min(limit, hunk.size()));
}

} // namespace tessaly
