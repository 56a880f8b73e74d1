#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaly {

// MSB-first bit writer appending to a byte vector; the last partial byte is padded with zeros by flush().
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : _out(out) {}

    // Up to 32 bits; 0 bits writes nothing.
    void write(uint32_t value, unsigned bits);
    // Pads to a byte boundary; returns the total bytes in the output vector.
    size_t flush();
    uint64_t bitCount() const { return _bits; }

private:
    std::vector<uint8_t>& _out;
    uint64_t _acc = 0;
    unsigned _accBits = 0;
    uint64_t _bits = 0;
};

} // namespace tessaly
