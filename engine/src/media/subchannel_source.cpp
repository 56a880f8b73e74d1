#include "media/subchannel_source.h"

#include "cd/subchannel.h"

#include <algorithm>
#include <cstring>

namespace tessaly {

namespace {

CdToc withRawSubchannel(const CdToc& toc) {
    std::vector<CdTrack> tracks = toc.tracks();
    for (CdTrack& track : tracks)
        track.subcode = CdSubcodeType::RwRaw;
    return CdToc(std::move(tracks), toc.isGdrom());
}

// Subchannel fetched per call: a hunk's worth is a handful of frames, a larger read is served in steps.
constexpr uint32_t maxRun = 256;

} // namespace

SubchannelSource::SubchannelSource(std::unique_ptr<MediaSource> inner, Provider provider)
    : _inner(std::move(inner)), _provider(std::move(provider)), _toc(withRawSubchannel(*_inner->toc())), _map(_toc) {
    for (const std::string& text : _toc.metadataTexts())
        _metadata.push_back(MetadataEntry::fromText(_toc.metadataTag(), text));
}

void SubchannelSource::read(uint64_t offset, std::span<uint8_t> out) {
    _inner->read(offset, out);
    if (out.empty())
        return;
    constexpr uint64_t frameBytes = CdToc::frameBytes;
    const uint64_t end = offset + out.size();
    const uint64_t firstFrame = offset / frameBytes;
    const uint64_t lastFrame = (end - 1) / frameBytes; // inclusive
    const auto& tracks = _toc.tracks();
    for (size_t i = 0; i < tracks.size(); ++i) {
        const uint64_t trackStart = _toc.chdFrameStart(i);
        const uint64_t from = std::max(firstFrame, trackStart);
        const uint64_t to = std::min(lastFrame + 1, trackStart + _map.tracks()[i].sectors);
        const uint32_t dataSize = tracks[i].dataSize();
        for (uint64_t frame = from; frame < to;) {
            const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(to - frame, maxRun));
            _buffer.resize(size_t(count) * Subchannel::bytes);
            _provider(_map.tracks()[i].firstSector + (frame - trackStart), count, _buffer.data());
            for (uint32_t k = 0; k < count; ++k, ++frame) {
                uint8_t raw[Subchannel::bytes];
                Subchannel::interleave(_buffer.data() + size_t(k) * Subchannel::bytes, raw);
                const uint64_t at = frame * frameBytes + dataSize;
                const uint64_t copyFrom = std::max(at, offset);
                const uint64_t copyTo = std::min(at + Subchannel::bytes, end);
                if (copyFrom < copyTo)
                    std::memcpy(out.data() + (copyFrom - offset), raw + (copyFrom - at), copyTo - copyFrom);
            }
        }
    }
}

} // namespace tessaly
