#pragma once

#include "codecs/codec_options.h"
#include "media/media_kind.h"
#include "media/platform_detector.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

// Which codecs a new CHD uses and how hard they try, from the `codec` argument: "chdman", "best", "auto" or a
// list of up to four names. Whether hunks of pure data or pure audio skip trials that cannot win is part of
// the plan too.
struct CodecPlan {
    enum class Mode { Chdman, Best, Auto, List };

    Mode mode = Mode::Chdman;
    std::vector<uint32_t> codecs; // compressor slots, in order
    CodecOptions options;
    uint32_t hunkBytes = 0; // 0: the media's default
    // Slots worth trying on hunks holding only data sectors, only audio, or both.
    uint32_t dataMask = 0xF;
    uint32_t audioMask = 0xF;

    // Throws Error(InvalidArgument) naming an unknown codec, or one the media cannot use.
    static CodecPlan resolve(std::string_view codec, MediaKind kind, Platform platform);
    // "cdlz,cdzl,cdfl".
    std::string codecList() const;
    bool usesZstd() const;
    // "CD LZMA", "Deflate", ...: the names the reference tool's info shows.
    static std::string codecTitle(uint32_t fourcc);
};

} // namespace tessaly
