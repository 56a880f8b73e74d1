#include "util/bit_reader.h"

namespace tessaly {

uint32_t BitReader::peek(unsigned bits) {
    if (bits == 0)
        return 0;
    uint64_t byte = _bitPos >> 3;
    const unsigned shift = unsigned(_bitPos & 7);
    // Gather 8 bytes starting at the current byte; bytes past the end read as zero.
    uint64_t window = 0;
    if (byte + 8 <= _size) {
        for (int i = 0; i < 8; ++i)
            window = window << 8 | _data[byte + i];
    } else {
        for (int i = 0; i < 8; ++i)
            window = window << 8 | (byte + i < _size ? _data[byte + i] : 0);
    }
    return uint32_t((window << shift) >> (64 - bits));
}

uint32_t BitReader::read(unsigned bits) {
    const uint32_t v = peek(bits);
    _bitPos += bits;
    return v;
}

} // namespace tessaly
