#include "cd/subcode_splitter.h"

#include "cd/subchannel.h"

#include <cstring>

namespace tessaly {

namespace {

constexpr size_t pendingLimit = 64 * 1024;

} // namespace

SubcodeSplitter::SubcodeSplitter(const CdToc& toc, Sink sink, bool collectPatches)
    : _toc(toc), _sink(std::move(sink)), _collect(collectPatches), _generator(toc) {
    for (const CdTrack& track : toc.tracks())
        _controls.push_back(track.isAudio() ? 0x0 : 0x4);
    _controlKnown.assign(_controls.size(), false);
    _pending.reserve(pendingLimit);
}

void SubcodeSplitter::feed(std::span<const uint8_t> bytes) {
    _frames.feed(bytes, [this](const uint8_t* frame) { _frame(frame); });
}

void SubcodeSplitter::flush() {
    if (!_pending.empty())
        _sink(_pending);
    _pending.clear();
}

void SubcodeSplitter::sectorBytes(const CdTrack& track, const QChannelGenerator& generator, uint64_t discSector,
                                  const uint8_t* frame, uint8_t* out) {
    if (track.subcode == CdSubcodeType::RwRaw)
        Subchannel::deinterleave(frame + track.dataSize(), out);
    else
        generator.sector(discSector, out);
}

std::optional<uint8_t> SubcodeSplitter::control(const uint8_t* q) {
    if (!Subchannel::qCrcMatches(q) || (q[0] & 0x0F) != 1)
        return std::nullopt;
    return uint8_t(q[0] >> 4);
}

void SubcodeSplitter::_frame(const uint8_t* frame) {
    const auto& tracks = _toc.tracks();
    const uint64_t index = _frameIndex++;
    while (_track + 1 < tracks.size() && index >= _toc.chdFrameStart(_track + 1))
        ++_track;
    if (_track >= tracks.size() || index < _toc.chdFrameStart(_track))
        return;
    const CdTrack& track = tracks[_track];
    const CdDiscMap::Track& place = _generator.map().tracks()[_track];
    const uint64_t relative = index - _toc.chdFrameStart(_track);
    if (relative >= place.sectors)
        return;
    const uint64_t sector = place.firstSector + relative;
    if (_pending.size() + Subchannel::bytes > pendingLimit)
        flush();
    const size_t at = _pending.size();
    _pending.resize(at + Subchannel::bytes);
    uint8_t* out = _pending.data() + at;
    sectorBytes(track, _generator, sector, frame, out);

    const uint8_t* q = out + Subchannel::qOffset;
    const bool valid = Subchannel::qCrcMatches(q);
    if (!_controlKnown[_track] && relative >= place.storedPregap) {
        if (const std::optional<uint8_t> nibble = control(q)) {
            _controls[_track] = *nibble;
            _controlKnown[_track] = true;
        }
    }
    const int64_t absolute = _generator.map().lbaOfSector(sector) + 150;
    if (!valid && _collect && !_tooMany && absolute >= 0) {
        if (_patches.size() == maxPatches) {
            _tooMany = true;
            std::vector<SbiFile::Record>().swap(_patches);
            return;
        }
        SbiFile::Record record;
        record.absolute = static_cast<uint32_t>(absolute);
        std::memcpy(record.bytes.data(), q, record.bytes.size());
        _patches.push_back(record);
    }
}

} // namespace tessaly
