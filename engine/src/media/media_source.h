#pragma once

#include "container/chd_info.h"
#include "media/media_kind.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tessaly {

class CdToc;

// The logical data of a CHD about to be created, with the metadata that describes it: a disc laid out from a
// sheet, an ISO, or an existing CHD. Errors are tessaly::Error whose message does not name the input.
class MediaSource {
public:
    virtual ~MediaSource() = default;

    virtual MediaKind kind() const = 0;
    virtual uint64_t logicalBytes() const = 0;
    virtual uint32_t unitBytes() const = 0;
    virtual uint32_t defaultHunkBytes() const = 0;
    // Entries to store, in order (`index` is ignored).
    virtual const std::vector<MetadataEntry>& metadata() const = 0;
    // Logical bytes [offset, offset + out.size()); bytes past the end read as zeros. Sequential calls are the
    // fast path; any order works.
    virtual void read(uint64_t offset, std::span<uint8_t> out) = 0;
    // The track list for CD and GD-ROM media, else null.
    virtual const CdToc* toc() const { return nullptr; }
};

} // namespace tessaly
