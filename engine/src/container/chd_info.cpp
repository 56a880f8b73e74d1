/*
 * Formats bytes as hex and converts metadata entries to and from NUL-terminated text.
 */
#include "container/chd_info.h"

namespace tessaly {

std::string toHex(const uint8_t* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        // High nibble first, so 0xA3 becomes "a3".
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

MetadataEntry MetadataEntry::fromText(uint32_t tag, const std::string& text) {
    MetadataEntry entry;
    entry.tag = tag;
    entry.flags = 1;
    entry.data.assign(text.begin(), text.end());
    entry.data.push_back(0);
    return entry;
}

std::string MetadataEntry::text() const {
    size_t n = 0;
    // Stops at the first NUL, or at the end if there is none, so unterminated data is returned
    // whole.
    while (n < data.size() && data[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(data.data()), n);
}

} // namespace tessaly
