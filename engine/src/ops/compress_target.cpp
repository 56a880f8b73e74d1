/*
 * Holds the fixed table of targets and answers questions about it. `find` turns a key into a
 * pointer into that table, `all` exposes the rows in table order, and `covers` tells whether one
 * row applies to a media kind. The table has static storage, so pointers and spans into it stay
 * valid for the whole run.
 */
#include "ops/compress_target.h"

#include "util/ascii.h"

#include <string>

namespace tessaly {

namespace {

// CD hunk sizes are written as multiples of this, as the header asks: 8 * 2,448 gives 19,584
// bytes.
constexpr uint32_t CdFrame = 2448;

// Hunks and codecs follow what users of each player settled on (see the project's notes on targets).
constexpr CompressTarget targets[] = {
    {"pc", "Emulators on a computer \u2014 RetroArch, DuckStation", true, true, MediaKind::Dvd, 32 * CdFrame, 8 * 2048,
     "best", "best", "the smallest files: a computer decodes large LZMA hunks fast enough", true, true, 0, false},
    {"chdman", "chdman defaults (MAME)", true, true, MediaKind::Dvd, 8 * CdFrame, 2 * 2048, "chdman", "chdman",
     "what the reference tool makes without options; every reader opens it", false, true, 0, false},
    {"psp", "PSP \u2014 PPSSPP", false, true, MediaKind::Dvd, 0, 2048, "", "lzma,zlib",
     "UMD images are read in small random pieces: 2,048-byte hunks keep each read cheap", false, true, 0, false},
    {"ps2", "PS2 \u2014 PCSX2", true, true, MediaKind::Dvd, 8 * CdFrame, 2048, "cdzs,cdfl", "zstd",
     "DVD games as DVD-kind CHDs, CD games stay CD; Zstandard decodes fast", true, true, 0, true},
    {"ps2-android", "PS2 on Android \u2014 NetherSX2/AetherSX2", true, true, MediaKind::Dvd, 8 * CdFrame, 2 * 2048,
     "cdzl,cdfl", "zlib", "no Zstandard in these readers; Deflate decodes fast on phones", false, true, 0, true},
    {"fpga", "FPGA \u2014 MiSTer", true, false, MediaKind::Cd, 4 * CdFrame, 0, "cdzs,cdfl", "",
     "4-frame hunks of CD Zstandard and CD FLAC decode fast enough for 8x reads", true, false, 8 * CdFrame, false},
    {"no-zstd", "no Zstandard \u2014 older cores", true, true, MediaKind::Dvd, 8 * CdFrame, 2 * 2048, "best", "best",
     "older cores and readers refuse Zstandard and CHD versions 3 and 4", false, false, 0, false},
};

} // namespace

bool CompressTarget::covers(MediaKind kind) const {
    // The reference defaults are a target of their own, for every media.
    if (std::string_view(key) == "chdman")
        return true;
    // A kind that is neither a disc by isDisc nor a DVD ends up false here, so only the row
    // handled above covers it.
    return isDisc(kind) ? coversCd : kind == MediaKind::Dvd && coversDvd;
}

std::span<const CompressTarget> CompressTarget::all() {
    return targets;
}

const CompressTarget* CompressTarget::find(std::string_view key) {
    // Only the wanted key is lowered, so keys in the table must be in lower case to be found.
    const std::string wanted = asciiLower(std::string(key));
    for (const CompressTarget& target : targets)
        if (wanted == target.key)
            return &target;
    return nullptr;
}

} // namespace tessaly
