/*
 * Codes each hunk byte by byte with a Huffman code built from that hunk's own byte counts and
 * stored ahead of the data.
 */
#include "codecs/huff_codec.h"

#include <algorithm>

#include "codecs/fourcc.h"
#include "codecs/huffman_code.h"
#include "util/bit_reader.h"
#include "util/bit_writer.h"
#include "util/error.h"

namespace tessaly {

uint32_t HuffCodec::fourcc() const {
    return fourcc::Huff;
}

void HuffCodec::decode(std::span<const uint8_t> payload, std::span<uint8_t> hunk) {
    BitReader in(payload.data(), payload.size());
    HuffmanCode code(256, 16);
    if (!code.readHuffmanTree(in))
        throw Error(ErrorCode::HunkCorrupt, "bad Huffman tree");
    for (uint8_t& b : hunk) {
        // A negative result means no code matches the bits.
        const int s = code.decode(in);
        if (s < 0)
            throw Error(ErrorCode::HunkCorrupt, "bad Huffman data");
        b = uint8_t(s);
    }
    // Checked once after the loop, so on truncated input the hunk may already be filled.
    if (in.overflowed())
        throw Error(ErrorCode::HunkCorrupt, "Huffman data ends early");
}

bool HuffCodec::encode(std::span<const uint8_t> hunk, std::vector<uint8_t>& payload, size_t limit) {
    limit = std::min(limit, hunk.size());
    uint32_t counts[256] = {};
    for (uint8_t b : hunk)
        counts[b]++;
    HuffmanCode code(256, 16);
    code.buildFromCounts(counts);
    payload.clear();
    payload.reserve(hunk.size());
    BitWriter out(payload);
    code.writeHuffmanTree(out);
    for (uint8_t b : hunk) {
        code.encode(out, b);
        // Gives up early; bits the writer has yet to store are counted by the final flush.
        if (payload.size() >= limit)
            return false;
    }
    return out.flush() < limit;
}

} // namespace tessaly
