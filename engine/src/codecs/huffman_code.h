#pragma once

#include <cstdint>
#include <vector>

namespace tessaly {

class BitReader;
class BitWriter;

// A length-limited canonical Huffman code in the CHD convention (longer codes get numerically smaller values),
// with the two tree serialisations CHD uses: the RLE form (v5 map) and the Huffman-coded form (huff codec).
class HuffmanCode {
public:
    HuffmanCode(unsigned numSymbols, unsigned maxBits);

    // Builds code lengths from symbol counts the way the reference encoder does (scaled weights, a specific
    // tie order), then assigns codes. Needed for byte-identical maps; any valid code would decode.
    void buildFromCounts(const uint32_t* counts);

    // Deserialises the code lengths and prepares the decoder; false when the stream describes an invalid code.
    bool readRleTree(BitReader& in);
    bool readHuffmanTree(BitReader& in);
    void writeRleTree(BitWriter& out) const;
    void writeHuffmanTree(BitWriter& out) const;

    // Decodes one symbol; returns -1 on a bit pattern no code starts with.
    int decode(BitReader& in) const;
    void encode(BitWriter& out, unsigned symbol) const;

    unsigned numSymbols() const { return _numSymbols; }
    unsigned length(unsigned symbol) const { return _lengths[symbol]; }
    uint32_t code(unsigned symbol) const { return _codes[symbol]; }
    // Sets lengths directly (tests, tree readers); returns false if they do not form a valid code.
    bool setLengths(const std::vector<uint8_t>& lengths);

private:
    bool _assignCodes();
    bool _buildLookup();
    int _decodeLong(BitReader& in) const;
    unsigned _buildLengths(const uint32_t* counts, uint64_t scale, uint64_t total, std::vector<uint8_t>& lengths);

    unsigned _numSymbols;
    unsigned _maxBits;
    std::vector<uint8_t> _lengths;
    std::vector<uint32_t> _codes;
    // peek(_lookupBits) -> symbol << 8 | length; length 0 = no code starts so, LongCode = a longer code does.
    // A table for every maxBits-bit pattern would cost more to fill than a small hunk takes to decode.
    std::vector<uint32_t> _lookup;
    unsigned _lookupBits = 0;
    // Codes longer than the table, by length: the first code, how many there are, where their symbols start in
    // _longSymbols (ordered by code).
    uint32_t _firstCode[33] = {};
    uint32_t _lengthCount[33] = {};
    uint32_t _longStart[33] = {};
    std::vector<uint16_t> _longSymbols;
};

} // namespace tessaly
