#include "cd/cd_track_splitter.h"

#include <cstring>

namespace tessaly {

namespace {

// Track bytes collected before they go to the sink: enough to keep sink calls cheap next to the bytes, small
// since the outputs buffer again.
constexpr size_t pendingLimit = 16 * 2352;

// CRC-16/CCITT as the Q subchannel stores it: no reflection, initial 0, stored inverted.
uint16_t subchannelCrc(const uint8_t* data, size_t size) {
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= uint16_t(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return uint16_t(~crc);
}

} // namespace

CdTrackSplitter::CdTrackSplitter(const CdToc& toc, Sink sink) : _toc(toc), _sink(std::move(sink)) {
    _pending.reserve(pendingLimit);
}

void CdTrackSplitter::feed(std::span<const uint8_t> bytes) {
    _frames.feed(bytes, [this](const uint8_t* frame) { _frame(frame); });
}

void CdTrackSplitter::flush() {
    if (!_pending.empty())
        _sink(_pendingTrack, _pending);
    _pending.clear();
}

void CdTrackSplitter::_frame(const uint8_t* frame) {
    const auto& tracks = _toc.tracks();
    const uint64_t index = _frameIndex++;
    while (_track + 1 < tracks.size() && index >= _toc.chdFrameStart(_track + 1))
        ++_track;
    if (_track >= tracks.size() || index < _toc.chdFrameStart(_track))
        return;
    const CdTrack& track = tracks[_track];
    if (index - _toc.chdFrameStart(_track) >= track.fileFrames())
        return;
    const uint32_t size = track.dataSize();
    if (track.subcode == CdSubcodeType::RwRaw && !_catalog)
        _catalog = catalogIn(frame + size);
    if (_pendingTrack != _track || _pending.size() + size > pendingLimit)
        flush();
    _pendingTrack = _track;
    const size_t at = _pending.size();
    _pending.resize(at + size);
    copySector(frame, 0, size, swapsBytes(_toc, track), _pending.data() + at);
}

void CdTrackSplitter::copySector(const uint8_t* sector, uint32_t from, uint32_t size, bool swap, uint8_t* out) {
    if (!swap) {
        std::memcpy(out, sector + from, size);
        return;
    }
    if (from % 2 == 0 && size % 2 == 0) {
        // Whole pairs: the loop that vectorises.
        const uint8_t* in = sector + from;
        for (uint32_t i = 0; i + 1 < size; i += 2) {
            out[i] = in[i + 1];
            out[i + 1] = in[i];
        }
        return;
    }
    for (uint32_t i = 0; i < size; ++i)
        out[i] = sector[(from + i) ^ 1u];
}

std::optional<std::string> CdTrackSplitter::catalogIn(const uint8_t* subcode) {
    // The Q channel is bit 6 of each of the 96 interleaved subcode bytes.
    uint8_t q[12] = {};
    for (int i = 0; i < 96; ++i)
        q[i / 8] |= uint8_t(((subcode[i] >> 6) & 1) << (7 - i % 8));
    if ((q[0] & 0x0F) != 2)
        return std::nullopt;
    if (subchannelCrc(q, 10) != uint16_t(q[10] << 8 | q[11]))
        return std::nullopt;
    std::string digits;
    for (int i = 0; i < 13; ++i) {
        const uint8_t byte = q[1 + i / 2];
        const int digit = i % 2 == 0 ? byte >> 4 : byte & 0x0F;
        if (digit > 9)
            return std::nullopt;
        digits.push_back(static_cast<char>('0' + digit));
    }
    if (digits == std::string(13, '0'))
        return std::nullopt;
    return digits;
}

} // namespace tessaly
