#pragma once

#include "cd/cd_toc.h"
#include "cd/frame_assembler.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessaly {

// Turns a CD or GD-ROM CHD's logical data, fed in order from its first byte, into the bytes of each track's
// file: `frames - pad` sectors of the track's data size, audio in little-endian order. Alignment and pad frames
// belong to no track and subcode is dropped; raw subcode is scanned for a media catalog number on the way.
class CdTrackSplitter {
public:
    // Receives a run of one track's file bytes; `data` is valid only during the call.
    using Sink = std::function<void(size_t track, std::span<const uint8_t> data)>;

    CdTrackSplitter(const CdToc& toc, Sink sink);

    void feed(std::span<const uint8_t> bytes);
    // Hands over what is still buffered; call after the last feed.
    void flush();

    // Bytes the track's file holds.
    static uint64_t trackFileBytes(const CdTrack& track) { return uint64_t(track.fileFrames()) * track.dataSize(); }
    // The 13-digit catalog number found in the Q subchannel, if any frame carried one.
    const std::optional<std::string>& mediaCatalogNumber() const { return _catalog; }

    // Whether the track's file holds its stored bytes swapped in pairs (audio stored big-endian).
    static bool swapsBytes(const CdToc& toc, const CdTrack& track) {
        return track.isAudio() && !toc.audioLittleEndian();
    }
    // File bytes [from, from + size) of one sector, whose stored data starts at `sector`.
    static void copySector(const uint8_t* sector, uint32_t from, uint32_t size, bool swap, uint8_t* out);
    // The catalog number of a frame's interleaved raw subcode: its Q record when that has ADR 2, an intact CRC
    // and thirteen digits, not all zero.
    static std::optional<std::string> catalogIn(const uint8_t* subcode);

private:
    void _frame(const uint8_t* frame);

    const CdToc& _toc;
    Sink _sink;
    uint64_t _frameIndex = 0;
    size_t _track = 0;
    FrameAssembler _frames;
    std::vector<uint8_t> _pending;
    size_t _pendingTrack = 0;
    std::optional<std::string> _catalog;
};

} // namespace tessaly
