/*
 * Shows a CHD's logical data as one file, with file offsets equal to logical offsets.
 */
#include "mount/image_view.h"

#include "mount/cached_chd.h"

namespace tessaly {

uint64_t ImageView::size() const {
    return _chd.logicalBytes();
}

void ImageView::read(uint64_t offset, std::span<uint8_t> out) const {
    _chd.read(offset, out);
}

} // namespace tessaly
