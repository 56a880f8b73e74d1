#pragma once

#include "cd/cd_disc_map.h"
#include "cd/cd_toc.h"

#include <cstdint>
#include <vector>

namespace tessaly {

// The P and Q channels a pressed disc carries, computed from its track list: P set across pregaps, Q with
// ADR 1 position records (track, index, relative time counting down to INDEX 01, absolute time). R-W are zero.
class QChannelGenerator {
public:
    // `controls`: each track's Control nibble (0x4 data, 0x0 audio, plus copy/pre-emphasis bits); empty means
    // data or audio by the track type.
    QChannelGenerator(const CdToc& toc, std::vector<uint8_t> controls = {});

    const CdDiscMap& map() const { return _map; }
    // Deinterleaved 96 bytes of a disc sector (see CdDiscMap).
    void sector(uint64_t discSector, uint8_t* out) const;

private:
    std::vector<int> _numbers;
    std::vector<uint8_t> _controls;
    CdDiscMap _map;
};

} // namespace tessaly
