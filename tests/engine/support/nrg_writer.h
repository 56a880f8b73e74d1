#pragma once

#include <cstdint>
#include <vector>

namespace tessaly::fixture {

// Nero images laid out as Nero writes a disc-at-once image: the tracks' sectors, then CUEX/DAOX (or the older
// CUES/DAOI), SINF, END! and the footer.
class NrgWriter {
public:
    struct Track {
        uint8_t mode = 0; // Nero's mode byte (0x00 Mode 1/2048, 0x05 raw Mode 1, 0x06 raw Mode 2, 0x07 audio)
        uint32_t sectorBytes = 2048;
        std::vector<uint8_t> data; // stored pregap included
        uint32_t storedPregap = 0; // sectors of `data` before INDEX 01
        uint32_t gap = 0;          // sectors of pregap not in the file (cue points only)
    };

    // `old`: NERO footer with CUES/DAOI; else NER5 with CUEX/DAOX.
    static std::vector<uint8_t> write(const std::vector<Track>& tracks, bool old = false);
};

} // namespace tessaly::fixture
