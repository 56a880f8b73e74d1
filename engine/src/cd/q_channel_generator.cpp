#include "cd/q_channel_generator.h"

#include "cd/subchannel.h"

#include <cstring>

namespace tessaly {

QChannelGenerator::QChannelGenerator(const CdToc& toc, std::vector<uint8_t> controls)
    : _controls(std::move(controls)), _map(toc) {
    for (size_t i = 0; i < toc.tracks().size(); ++i) {
        const CdTrack& track = toc.tracks()[i];
        _numbers.push_back(track.number);
        if (_controls.size() <= i)
            _controls.push_back(track.isAudio() ? 0x0 : 0x4);
    }
}

void QChannelGenerator::sector(uint64_t discSector, uint8_t* out) const {
    std::memset(out, 0, Subchannel::bytes);
    if (_map.tracks().empty())
        return;
    const size_t index = _map.trackOfSector(discSector);
    const CdDiscMap::Track& track = _map.tracks()[index];
    const uint64_t relative = discSector - track.firstSector;
    const bool pregap = relative < track.storedPregap;
    const int64_t lba = track.firstLba + int64_t(relative);
    const int64_t index1 = track.firstLba + int64_t(track.storedPregap);
    if (pregap)
        std::memset(out, 0xFF, Subchannel::channelBytes);
    uint8_t* q = out + Subchannel::qOffset;
    q[0] = uint8_t(_controls[index] << 4 | 1);
    q[1] = Subchannel::toBcd(static_cast<uint32_t>(_numbers[index]));
    q[2] = pregap ? 0 : 1;
    Subchannel::writeMsf(q + 3, static_cast<uint32_t>(pregap ? index1 - lba : lba - index1));
    Subchannel::writeMsf(q + 7, static_cast<uint32_t>(lba + 150));
    Subchannel::storeQCrc(q, Subchannel::qCrc(q));
}

} // namespace tessaly
