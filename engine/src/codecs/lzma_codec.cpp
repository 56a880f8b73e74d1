/*
 * Compresses and expands hunks as bare LZMA1 streams through liblzma's raw coder. Such a stream
 * carries neither its settings nor its length, so decode rebuilds both from the hunk size and
 * fixed parameters. The encoder and decoder streams live as long as the object and are set up
 * again on each call, which makes calls independent of one another.
 */
#include "codecs/lzma_codec.h"

#include <algorithm>

#include "codecs/fourcc.h"
#include "util/error.h"

#include <new>

namespace tessaly {

// Tries 4096, 6144, 8192, 12288 and so on, returning the first that is large enough: 19584 bytes
// gives 24576. Inputs above 3 << 30 get that value as a cap.
uint32_t LzmaCodec::dictionarySize(uint32_t bytes) {
    for (unsigned i = 11; i < 31; ++i) {
        if ((2u << i) >= bytes)
            return 2u << i;
        if ((3u << i) >= bytes)
            return 3u << i;
    }
    return 3u << 30;
}

LzmaCodec::LzmaCodec(uint32_t inputBytes, const CodecOptions& options)
    : _dictSize(dictionarySize(inputBytes)), _options(options) {}

LzmaCodec::~LzmaCodec() {
    lzma_end(&_encoder);
    lzma_end(&_decoder);
}

uint32_t LzmaCodec::fourcc() const {
    return fourcc::Lzma;
}

void LzmaCodec::decode(std::span<const uint8_t> payload, std::span<uint8_t> hunk) {
    lzma_options_lzma opt{};
    // The preset fills every field of the options; the lines below then replace those that the
    // stream format fixes.
    lzma_lzma_preset(&opt, 0);
    opt.dict_size = _dictSize;
    opt.lc = 3;
    opt.lp = 0;
    opt.pb = 2;
    opt.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    // With no end marker required, this size tells the decoder where the stream stops, so it can
    // report LZMA_STREAM_END.
    lzma_set_ext_size(opt, hunk.size());
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_raw_decoder(&_decoder, filters) != LZMA_OK)
        throw std::bad_alloc();
    _decoder.next_in = payload.data();
    _decoder.avail_in = payload.size();
    _decoder.next_out = hunk.data();
    _decoder.avail_out = hunk.size();
    const lzma_ret rc = lzma_code(&_decoder, LZMA_FINISH);
    if (rc != LZMA_STREAM_END || _decoder.avail_out != 0)
        throw Error(ErrorCode::HunkCorrupt, "bad LZMA data");
}

bool LzmaCodec::encodeLimited(std::span<const uint8_t> data, std::vector<uint8_t>& payload, size_t limit) {
    lzma_options_lzma opt{};
    lzma_lzma_preset(&opt, uint32_t(_options.lzmaLevel) | (_options.lzmaExtreme ? LZMA_PRESET_EXTREME : 0));
    opt.dict_size = _options.lzmaDictSize ? _options.lzmaDictSize : _dictSize;
    opt.lc = 3;
    opt.lp = 0;
    opt.pb = 2;
    opt.mode = LZMA_MODE_NORMAL;
    opt.nice_len = _options.lzmaNiceLen;
    opt.depth = _options.lzmaDepth;
    opt.mf = _options.lzmaMatchFinder ? lzma_match_finder(_options.lzmaMatchFinder) : LZMA_MF_BT4;
    opt.ext_flags = 0; // no end marker
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_raw_encoder(&_encoder, filters) != LZMA_OK)
        throw Error(ErrorCode::InvalidArgument, "Invalid LZMA settings");
    // Must precede the limit - 1 below, which would wrap around for 0. Bad settings still throw,
    // since the encoder is set up first.
    if (limit == 0)
        return false;
    const size_t base = payload.size();
    // Offering only limit - 1 bytes makes the library enforce the strict bound: a stream of limit
    // bytes or more runs out of room and never reaches LZMA_STREAM_END.
    payload.resize(base + limit - 1);
    _encoder.next_in = data.data();
    _encoder.avail_in = data.size();
    _encoder.next_out = payload.data() + base;
    _encoder.avail_out = limit - 1;
    const lzma_ret rc = lzma_code(&_encoder, LZMA_FINISH);
    if (rc != LZMA_STREAM_END) {
        // Drops the partial output but keeps whatever the caller already had in front of it.
        payload.resize(base);
        return false;
    }
    payload.resize(base + (limit - 1 - _encoder.avail_out));
    return true;
}

bool LzmaCodec::encode(std::span<const uint8_t> hunk, std::vector<uint8_t>& payload, size_t limit) {
    payload.clear();
    return encodeLimited(hunk, payload, std::min(limit, hunk.size()));
}

} // namespace tessaly
