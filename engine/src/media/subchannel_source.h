#pragma once

#include "cd/cd_disc_map.h"
#include "cd/cd_toc.h"
#include "media/media_source.h"

#include <functional>
#include <memory>

namespace tessaly {

// A CD laid out by another source, with a subchannel added to every stored frame: the tracks become SUBTYPE
// RW_RAW and each frame carries the sector's P-W, interleaved as a drive returns them, right after its data.
class SubchannelSource : public MediaSource {
public:
    // Writes the deinterleaved subchannel of `count` disc sectors from `first` (see CdDiscMap), 96 bytes each.
    using Provider = std::function<void(uint64_t first, uint32_t count, uint8_t* out)>;

    // `inner` must be a CD (not a GD-ROM).
    SubchannelSource(std::unique_ptr<MediaSource> inner, Provider provider);

    MediaKind kind() const override { return _inner->kind(); }
    uint64_t logicalBytes() const override { return _inner->logicalBytes(); }
    uint32_t unitBytes() const override { return _inner->unitBytes(); }
    uint32_t defaultHunkBytes() const override { return _inner->defaultHunkBytes(); }
    const std::vector<MetadataEntry>& metadata() const override { return _metadata; }
    void read(uint64_t offset, std::span<uint8_t> out) override;
    const CdToc* toc() const override { return &_toc; }

private:
    std::unique_ptr<MediaSource> _inner;
    Provider _provider;
    CdToc _toc;
    CdDiscMap _map;
    std::vector<MetadataEntry> _metadata;
    std::vector<uint8_t> _buffer;
};

} // namespace tessaly
