/*
 * Copies ranges of an in-memory text; callers must stay within size().
 */
#include "mount/text_view.h"

#include <cstring>

namespace tessaly {

void TextView::read(uint64_t offset, std::span<uint8_t> out) const {
    std::memcpy(out.data(), _text.data() + offset, out.size());
}

} // namespace tessaly
