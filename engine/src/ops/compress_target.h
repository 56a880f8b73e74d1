#pragma once

#include "media/media_kind.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace tessaly {

// A player a new CHD is made for: the media it applies to, the media kind an ISO becomes, the hunk size and
// codecs per media, and what its readers cannot take (for the compatibility lines of Read).
struct CompressTarget {
    const char* key;
    const char* title;
    bool coversCd;  // CD and GD-ROM
    bool coversDvd; // DVD, and ISO images
    MediaKind isoBecomes;
    uint32_t cdHunkBytes;  // a multiple of 2,448
    uint32_t dvdHunkBytes; // a multiple of 2,048
    // A mode ("chdman", "best") or a codec list, as tessaly_compress's codec text takes them.
    const char* cdCodecs;
    const char* dvdCodecs;
    const char* reason;
    // What its readers take.
    bool readsZstd;
    bool readsVersion3And4;
    uint32_t largestCdHunkBytes; // 0: any
    // A PS2 DVD stored as a CD-kind CHD (one 2,048-byte track) is made DVD-kind again.
    bool wantsPs2AsDvd;

    bool covers(MediaKind kind) const;

    // Every target, in the order lists show them.
    static std::span<const CompressTarget> all();
    // The target with this key (ASCII case ignored), or null.
    static const CompressTarget* find(std::string_view key);
};

} // namespace tessaly
