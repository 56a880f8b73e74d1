#pragma once

#include "cd/cd_toc.h"
#include "cd/frame_assembler.h"
#include "cd/q_channel_generator.h"
#include "sheets/sbi_file.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace tessaly {

// Turns a CD CHD's logical data, fed in order from its first byte, into a CloneCD .sub: 96 deinterleaved bytes
// per stored sector of every track. RW_RAW frames give their own subchannel; other tracks get the P and Q a
// pressed disc carries. On the way it notes each track's Control nibble and, when asked, the sectors whose Q
// CRC fails (what a .sbi lists).
class SubcodeSplitter {
public:
    // Receives the next .sub bytes; `data` is valid only during the call.
    using Sink = std::function<void(std::span<const uint8_t> data)>;

    // More failing sectors than any protection uses: past this the disc is damaged, not protected.
    static constexpr size_t maxPatches = SbiFile::maxBytes / 14;

    SubcodeSplitter(const CdToc& toc, Sink sink, bool collectPatches);

    void feed(std::span<const uint8_t> bytes);
    // Hands over what is still buffered; call after the last feed.
    void flush();

    // The Control nibble of each track, from its first readable Q record after INDEX 01.
    const std::vector<uint8_t>& controls() const { return _controls; }
    // Sectors with a failing Q CRC as type 1 records, in disc order.
    const std::vector<SbiFile::Record>& patches() const { return _patches; }
    bool tooManyPatches() const { return _tooMany; }

    // The .sub's 96 bytes of a disc sector of `track` (see CdDiscMap): its own subchannel from `frame` (the CHD
    // frame that stores it) for RW_RAW, else what `generator` gives; `frame` is read only for RW_RAW.
    static void sectorBytes(const CdTrack& track, const QChannelGenerator& generator, uint64_t discSector,
                            const uint8_t* frame, uint8_t* out);
    // The Control nibble a deinterleaved Q record gives, when it is an intact ADR 1 record.
    static std::optional<uint8_t> control(const uint8_t* q);

private:
    void _frame(const uint8_t* frame);

    const CdToc& _toc;
    Sink _sink;
    bool _collect;
    QChannelGenerator _generator;
    std::vector<uint8_t> _controls;
    std::vector<bool> _controlKnown;
    std::vector<SbiFile::Record> _patches;
    bool _tooMany = false;
    uint64_t _frameIndex = 0;
    size_t _track = 0;
    FrameAssembler _frames;
    std::vector<uint8_t> _pending;
};

} // namespace tessaly
