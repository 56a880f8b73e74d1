#include "ops/codec_plan.h"

#include "codecs/fourcc.h"
#include "util/ascii.h"
#include "util/error.h"

#include <algorithm>
#include <cctype>

namespace tessaly {

namespace {

std::string lower(std::string_view text) {
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out.push_back(c);
    return tessaly::asciiLower(out);
}

uint32_t maskOf(const std::vector<uint32_t>& codecs, std::initializer_list<uint32_t> wanted) {
    uint32_t mask = 0;
    for (size_t slot = 0; slot < codecs.size(); ++slot)
        if (std::find(wanted.begin(), wanted.end(), codecs[slot]) != wanted.end())
            mask |= 1u << slot;
    return mask;
}

uint32_t codecFromName(const std::string& name, bool disc) {
    struct Alias {
        const char* name;
        uint32_t plain;
        uint32_t cd;
    };
    static const Alias aliases[] = {
        {"zstd", fourcc::Zstd, fourcc::CdZstd},
        {"zstandard", fourcc::Zstd, fourcc::CdZstd},
        {"lzma", fourcc::Lzma, fourcc::CdLzma},
        {"zlib", fourcc::Zlib, fourcc::CdZlib},
        {"deflate", fourcc::Zlib, fourcc::CdZlib},
        {"flac", fourcc::Flac, fourcc::CdFlac},
        {"huff", fourcc::Huff, 0},
        {"huffman", fourcc::Huff, 0},
        {"cdzs", 0, fourcc::CdZstd},
        {"cdlz", 0, fourcc::CdLzma},
        {"cdzl", 0, fourcc::CdZlib},
        {"cdfl", 0, fourcc::CdFlac},
    };
    for (const Alias& alias : aliases) {
        if (name != alias.name)
            continue;
        const uint32_t codec = disc ? alias.cd : alias.plain;
        if (codec == 0)
            throw Error(ErrorCode::InvalidArgument,
                        "Codec \"" + name + "\" cannot be used for " + (disc ? "CD or GD-ROM" : "this") + " media");
        return codec;
    }
    throw Error(ErrorCode::InvalidArgument,
                "Unknown codec \"" + name + "\" (use zstd, lzma, zlib, huff or flac, or chdman, best, auto)");
}

} // namespace

CodecPlan CodecPlan::resolve(std::string_view codec, MediaKind kind, Platform platform) {
    const bool disc = isDisc(kind);
    const std::string mode = lower(codec);
    CodecPlan plan;
    if (mode.empty() || mode == "chdman") {
        plan.mode = Mode::Chdman;
        // LZMA's matches stop lengthening at 48 bytes instead of 64: a twelfth less work for about 0.05 % more
        // bytes, which the content-driven choice of Deflate on random data more than wins back.
        plan.options.lzmaNiceLen = 48;
        plan.codecs = disc ? std::vector<uint32_t>{fourcc::CdLzma, fourcc::CdZlib, fourcc::CdFlac}
                           : std::vector<uint32_t>{fourcc::Lzma, fourcc::Zlib, fourcc::Huff, fourcc::Flac};
    } else if (mode == "best") {
        plan.mode = Mode::Best;
        plan.codecs = disc ? std::vector<uint32_t>{fourcc::CdLzma, fourcc::CdZlib, fourcc::CdFlac}
                           : std::vector<uint32_t>{fourcc::Lzma, fourcc::Zlib, fourcc::Huff, fourcc::Flac};
        // Measured on mixed discs: larger LZMA match lengths and depths win under 0.1 % on hunk-sized inputs,
        // while four times the hunk wins about 7 % on data, and FLAC's exhaustive model search about 1 % on
        // audio. Every reader handles any hunk size up to 1 MiB.
        plan.hunkBytes = disc ? 32 * 2448 : 8 * 2048;
        plan.options.flacExhaustiveModelSearch = true;
    } else if (mode == "auto") {
        plan.mode = Mode::Auto;
        plan.codecs =
            disc ? std::vector<uint32_t>{fourcc::CdZstd, fourcc::CdFlac} : std::vector<uint32_t>{fourcc::Zstd};
        // Level 17 stays within 0.2 % of the maximum level's size at a sixth of its time; decoding is as fast.
        plan.options.zstdLevel = 17;
        // UMD images are read in small random pieces; small hunks keep each read cheap.
        if (platform == Platform::Psp)
            plan.hunkBytes = 2048;
    } else {
        plan.mode = Mode::List;
        size_t pos = 0;
        while (pos <= mode.size()) {
            const size_t end = std::min(mode.find(',', pos), mode.size());
            const std::string name = mode.substr(pos, end - pos);
            pos = end + 1;
            if (name.empty())
                continue;
            const uint32_t fourcc = codecFromName(name, disc);
            if (std::find(plan.codecs.begin(), plan.codecs.end(), fourcc) != plan.codecs.end())
                continue;
            if (plan.codecs.size() == 4)
                throw Error(ErrorCode::InvalidArgument, "At most four codecs can be used in one CHD");
            plan.codecs.push_back(fourcc);
        }
        if (plan.codecs.empty())
            throw Error(ErrorCode::InvalidArgument, "The codec list \"" + std::string(codec) + "\" names no codec");
    }

    if (disc) {
        // FLAC models sound; on data sectors it never beats the dictionary coders, and LZMA, the slowest
        // trial, practically never beats FLAC on audio. Hunks mixing both kinds try everything.
        const uint32_t all = (1u << plan.codecs.size()) - 1;
        const uint32_t flac = maskOf(plan.codecs, {fourcc::CdFlac});
        plan.dataMask = all & ~flac ? all & ~flac : all;
        plan.audioMask = flac ? all & ~maskOf(plan.codecs, {fourcc::CdLzma}) : all;
        // Between LZMA and Deflate on data, and Deflate and FLAC on audio, the hunk's contents decide: see
        // TrialPredictor.
    }
    return plan;
}

std::string CodecPlan::codecList() const {
    std::string out;
    for (uint32_t codec : codecs)
        out += (out.empty() ? "" : ",") + fourccName(codec);
    return out;
}

bool CodecPlan::usesZstd() const {
    return std::any_of(codecs.begin(), codecs.end(),
                       [](uint32_t codec) { return codec == fourcc::Zstd || codec == fourcc::CdZstd; });
}

std::string CodecPlan::codecTitle(uint32_t codec) {
    switch (codec) {
    case fourcc::Zlib:
        return "Deflate";
    case fourcc::Zstd:
        return "Zstandard";
    case fourcc::Lzma:
        return "LZMA";
    case fourcc::Huff:
        return "Huffman";
    case fourcc::Flac:
        return "FLAC";
    case fourcc::CdZlib:
        return "CD Deflate";
    case fourcc::CdZstd:
        return "CD Zstandard";
    case fourcc::CdLzma:
        return "CD LZMA";
    case fourcc::CdFlac:
        return "CD FLAC";
    default:
        return fourccName(codec);
    }
}

} // namespace tessaly
