#pragma once

#include <cstdint>

namespace tessaly {

// Encoder effort knobs. The defaults reproduce the reference tool's settings (and so its output sizes); a "best"
// mode raises them. Decoding never depends on them.
struct CodecOptions {
    // Deflate (zlib, and the zlib parts of cdzl/cdlz/cdfl).
    int zlibLevel = 9;
    int zlibStrategy = 0; // Z_DEFAULT_STRATEGY; Z_FILTERED = 1 etc.
    int zlibMemLevel = 8;

    // LZMA (lzma, cdlz). dictSize 0 = the smallest 2^n or 3*2^n that holds the codec input.
    uint32_t lzmaDictSize = 0;
    int lzmaLevel = 8;         // preset the other LZMA fields start from
    uint32_t lzmaNiceLen = 64; // "fast bytes"
    uint32_t lzmaDepth = 0;    // match finder cycles; 0 = automatic
    int lzmaMatchFinder = 0;   // 0 = bt4 (default); otherwise a lzma_match_finder value
    bool lzmaExtreme = false;  // liblzma's LZMA_PRESET_EXTREME on top of the level

    // FLAC (flac, cdfl).
    int flacLevel = 8;
    uint32_t flacBlockSize = 0;   // 0 = the block size every reader assumes; keep 0 for compatible files
    uint32_t flacMaxLpcOrder = 0; // 0 = the level's value
    bool flacExhaustiveModelSearch = false;
    uint32_t flacQlpCoeffPrecisionSearch = 0;   // 1 = search all precisions
    uint32_t flacMaxResidualPartitionOrder = 0; // 0 = the level's value

    // Zstandard (zstd, cdzs).
    int zstdLevel = 22;
};

} // namespace tessaly
