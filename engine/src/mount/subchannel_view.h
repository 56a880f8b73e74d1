#pragma once

#include "cd/q_channel_generator.h"
#include "mount/file_view.h"

namespace tessaly {

class CachedChd;

// A CD's CloneCD .sub as Extract writes it: 96 deinterleaved bytes per stored sector of every track.
class SubchannelView : public FileView {
public:
    SubchannelView(std::string name, const CachedChd& chd);

    uint64_t size() const override;
    void read(uint64_t offset, std::span<uint8_t> out) const override;
    std::optional<std::pair<uint64_t, uint64_t>> source(uint64_t offset, uint64_t size) const override;
    std::pair<size_t, size_t> tracks() const override;

private:
    // The CHD frame that stores a disc sector.
    uint64_t _frame(uint64_t sector) const;

    const CachedChd& _chd;
    const CdToc& _toc;
    QChannelGenerator _generator;
};

} // namespace tessaly
