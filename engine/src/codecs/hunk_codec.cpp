/*
 * Turns a compressor slot's tag into the codec object that handles it, checking first that the
 * hunk size suits the formats that work on whole units.
 */
#include "codecs/hunk_codec.h"

#include "cd/cd_sector.h"
#include "codecs/cd_codec.h"
#include "codecs/cd_flac_codec.h"
#include "codecs/flac_codec.h"
#include "codecs/fourcc.h"
#include "codecs/huff_codec.h"
#include "codecs/lzma_codec.h"
#include "codecs/zlib_codec.h"
#include "codecs/zstd_codec.h"
#include "util/error.h"

namespace tessaly {

std::unique_ptr<HunkCodec> HunkCodec::create(uint32_t tag, uint32_t hunkBytes, const CodecOptions& options) {
    // Zero is rejected explicitly because 0 % unit is 0 and would otherwise pass. With a unit of
    // 2448, 19584 (8 frames) is accepted and 4096 throws.
    const auto needMultiple = [&](uint32_t unit) {
        if (hunkBytes == 0 || hunkBytes % unit != 0)
            throw Error(ErrorCode::InvalidArgument, "Codec " + fourccName(tag) + " needs a hunk size that is a " +
                                                        "multiple of " + std::to_string(unit) + " bytes");
    };
    switch (tag) {
    case fourcc::Zlib:
        return std::make_unique<ZlibCodec>(options);
    case fourcc::Lzma:
        return std::make_unique<LzmaCodec>(hunkBytes, options);
    case fourcc::Zstd:
        return std::make_unique<ZstdCodec>(options);
    case fourcc::Huff:
        return std::make_unique<HuffCodec>();
    case fourcc::Flac:
        needMultiple(4);
        return std::make_unique<FlacCodec>(hunkBytes, options);
    // The three tags share one class, so the tag is passed on to tell them apart.
    case fourcc::CdZlib:
    case fourcc::CdLzma:
    case fourcc::CdZstd:
        needMultiple(cdsector::FrameBytes);
        return std::make_unique<CdCodec>(tag, hunkBytes, options);
    case fourcc::CdFlac:
        // The size check runs before construction, so the constructor sees only a non-zero whole
        // number of frames.
        needMultiple(cdsector::FrameBytes);
        return std::make_unique<CdFlacCodec>(hunkBytes, options);
    default:
        throw Error(ErrorCode::Unsupported, "Unsupported codec " + fourccName(tag));
    }
}

} // namespace tessaly
