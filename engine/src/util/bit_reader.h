#pragma once

#include <cstddef>
#include <cstdint>

#include "util/byte_order.h"

namespace tessaly {

// MSB-first bit reader over a byte buffer. Reading past the end yields zero bits and sets overflowed(), which
// callers check once after decoding instead of after every field.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : _data(data), _size(size) {}

    // Up to 32 bits; 0 bits reads 0.
    uint32_t read(unsigned bits);
    // The next `bits` (1 to 32) bits without consuming them.
    uint32_t peek(unsigned bits) {
        const uint64_t byte = _bitPos >> 3;
        if (byte + 8 > _size)
            return _peekNearEnd(bits);
        return uint32_t((getBe64(_data + byte) << (_bitPos & 7)) >> (64 - bits));
    }
    void skip(unsigned bits) { _bitPos += bits; }

    bool overflowed() const { return _bitPos > _size * 8; }
    // Bytes consumed, rounding a partial byte up.
    size_t bytesRead() const { return (_bitPos + 7) / 8; }

private:
    uint32_t _peekNearEnd(unsigned bits) const;

    const uint8_t* _data;
    size_t _size;
    uint64_t _bitPos = 0;
};

} // namespace tessaly
