/*
 * Collects bits in an accumulator and appends each byte to the output once it is complete.
 */
#include "util/bit_writer.h"

namespace tessaly {

void BitWriter::write(uint32_t value, unsigned bits) {
    if (bits == 0)
        return;
    if (bits < 32)
        value &= (1u << bits) - 1;
    // Bits already written stay above _accBits; the byte casts drop them.
    _acc = _acc << bits | value;
    _accBits += bits;
    _bits += bits;
    while (_accBits >= 8) {
        _accBits -= 8;
        _out.push_back(uint8_t(_acc >> _accBits));
    }
}

size_t BitWriter::flush() {
    if (_accBits > 0) {
        // Pending bits 101 become 0xA0.
        _out.push_back(uint8_t(_acc << (8 - _accBits)));
        _bits += 8 - _accBits;
        _accBits = 0;
    }
    _acc = 0;
    return _out.size();
}

} // namespace tessaly
