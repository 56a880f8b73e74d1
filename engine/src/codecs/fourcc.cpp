/*
 * Converts codec tags to and from four-character text, first character in the highest byte.
 */
#include "codecs/fourcc.h"

namespace tessaly {

std::string fourccName(uint32_t tag) {
    if (tag == 0)
        return "none";
    std::string name(4, '?');
    for (int i = 0; i < 4; ++i) {
        const char c = char(tag >> (24 - 8 * i));
        if (c >= 0x20 && c < 0x7F)
            name[i] = c;
    }
    return name;
}

uint32_t fourccFromName(const std::string& name) {
    if (name.size() != 4)
        return 0;
    // Going through uint8_t keeps a negative char from sign-extending over the other bytes.
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
           uint32_t(uint8_t(name[3]));
}

} // namespace tessaly
