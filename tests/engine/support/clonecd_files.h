#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaly::fixture {

// A small CloneCD set: a MODE1/2352 data track (200 sectors), then an audio track with a stored 150-sector pregap
// (400 sectors with it), and a .sub carrying the P and Q a pressed disc has, R-W filled with a pattern, and one
// LibCrypt-style sector (changed time, failing CRC).
class CloneCdFiles {
public:
    static constexpr uint32_t dataFrames = 200;
    static constexpr uint32_t pregapFrames = 150;
    static constexpr uint32_t audioFrames = 250;
    static constexpr uint32_t sectors = dataFrames + pregapFrames + audioFrames;
    static constexpr uint32_t protectedSector = 120;

    static std::vector<uint8_t> img();
    // Deinterleaved, 96 bytes per sector; `protection`: with the failing sector.
    static std::vector<uint8_t> sub(bool protection = true);
    // `index0`: the audio track's [TRACK] section names its INDEX 0.
    static std::string ccd(bool index0 = true);
    // The single-file sheet of the same disc over `file`; `rawRw`: tracks marked RW_RAW (2,448-byte sectors).
    static std::string cue(const std::string& file, bool rawRw = false);
    // <name>.ccd, <name>.img and (when `withSub`) <name>.sub.
    static void write(const std::filesystem::path& folder, const std::string& name, bool withSub = true,
                      bool index0 = true);
    // <name>.bin of 2,448-byte sectors (each sector, then its subchannel interleaved) and <name>.cue with RW_RAW
    // tracks: what the reference tool reads subchannel from.
    static void writeRawRw(const std::filesystem::path& folder, const std::string& name);
    // The pressed disc's Q record of a sector (12 bytes).
    static std::vector<uint8_t> q(uint32_t sector);
};

} // namespace tessaly::fixture
