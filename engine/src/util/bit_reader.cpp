/*
 * Supplies the consuming read and the slower peek used when fewer than eight bytes are left.
 */
#include "util/bit_reader.h"

namespace tessaly {

uint32_t BitReader::_peekNearEnd(unsigned bits) const {
    const uint64_t byte = _bitPos >> 3;
    // Bytes past the end read as zero.
    uint64_t window = 0;
    for (int i = 0; i < 8; ++i)
        window = window << 8 | (byte + i < _size ? _data[byte + i] : 0);
    return uint32_t((window << (_bitPos & 7)) >> (64 - bits));
}

uint32_t BitReader::read(unsigned bits) {
    // peek() would shift by 64 here, which is undefined.
    if (bits == 0)
        return 0;
    const uint32_t v = peek(bits);
    _bitPos += bits;
    return v;
}

} // namespace tessaly
