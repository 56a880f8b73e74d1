/*
 * Compresses and expands hunks with zstd's one-shot calls. The two contexts are created when first
 * needed and then kept, which saves allocating their work memory for every hunk.
 */
#include "codecs/zstd_codec.h"

#include <algorithm>

#include "codecs/fourcc.h"
#include "util/error.h"

#include <new>

namespace tessaly {

ZstdCodec::ZstdCodec(const CodecOptions& options) : _options(options) {}

ZstdCodec::~ZstdCodec() {
    // Both free functions accept null, so a direction that was never used needs no check.
    ZSTD_freeCCtx(_cctx);
    ZSTD_freeDCtx(_dctx);
}

uint32_t ZstdCodec::fourcc() const {
    return fourcc::Zstd;
}

void ZstdCodec::decode(std::span<const uint8_t> payload, std::span<uint8_t> hunk) {
    if (!_dctx && !(_dctx = ZSTD_createDCtx()))
        throw std::bad_alloc();
    const size_t n = ZSTD_decompressDCtx(_dctx, hunk.data(), hunk.size(), payload.data(), payload.size());
    // A frame that expands to less than the hunk is no library error, so the size is compared too.
    if (ZSTD_isError(n) || n != hunk.size())
        throw Error(ErrorCode::HunkCorrupt, "bad Zstandard data");
}

bool ZstdCodec::encodeLimited(std::span<const uint8_t> data, std::vector<uint8_t>& payload, size_t limit) {
    if (!_cctx && !(_cctx = ZSTD_createCCtx()))
        throw std::bad_alloc();
    if (limit == 0)
        return false;
    const size_t base = payload.size();
    payload.resize(base + limit - 1);
    // The capacity of limit - 1 makes zstd return an error when the output would reach the limit.
    // That is an ordinary outcome here, so errors become false instead of an exception.
    const size_t n =
        ZSTD_compressCCtx(_cctx, payload.data() + base, limit - 1, data.data(), data.size(), _options.zstdLevel);
    if (ZSTD_isError(n)) {
        payload.resize(base);
        return false;
    }
    payload.resize(base + n);
    return true;
}

bool ZstdCodec::encode(std::span<const uint8_t> hunk, std::vector<uint8_t>& payload, size_t limit) {
    payload.clear();
    return encodeLimited(hunk, payload, std::min(limit, hunk.size()));
}

} // namespace tessaly
