/*
 * Builds canonical prefix codes from symbol counts or from transmitted code lengths, and codes
 * symbols with them. Lengths are the only thing sent: each way of obtaining them ends by assigning
 * code values and then filling the lookup table, which must happen in that order. Two serialised
 * forms exist, a run-length one and one that codes the lengths with a second, smaller instance of
 * the same class; each reader mirrors its writer field by field. When a method that takes in
 * lengths returns false, the tables may be partly updated and must not be used.
 */
#include "codecs/huffman_code.h"

#include <algorithm>

#include "util/bit_reader.h"
#include "util/bit_writer.h"

namespace tessaly {

namespace {

constexpr unsigned MaxLookupBits = 10;
// Cannot be mistaken for a short entry, whose low byte is a length of at most 10.
constexpr uint32_t LongCode = 0xFF;

} // namespace

HuffmanCode::HuffmanCode(unsigned numSymbols, unsigned maxBits)
    : _numSymbols(numSymbols), _maxBits(maxBits), _lengths(numSymbols, 0), _codes(numSymbols, 0) {}

bool HuffmanCode::setLengths(const std::vector<uint8_t>& lengths) {
    if (lengths.size() != _numSymbols)
        return false;
    _lengths = lengths;
    return _assignCodes() && _buildLookup();
}

// Lengths 1, 2, 3, 3 give codes 1, 01, 000, 001: length 3 starts at 0, its two codes halve to 1 as
// the start for length 2, and one more code there makes (1 + 1) / 2 = 1 for length 1.
bool HuffmanCode::_assignCodes() {
    uint32_t* count = _lengthCount;
    std::fill(count, count + 33, 0);
    for (uint8_t len : _lengths) {
        if (len > _maxBits)
            return false;
        count[len]++;
    }
    // Walk from the longest length down: the shortest codes end up with the largest values.
    uint32_t start = 0;
    for (int len = 32; len > 0; --len) {
        _firstCode[len] = start;
        // An odd total leaves a code without a sibling, so the set is incomplete. Length 1 is
        // exempt, which lets a lone symbol have a one-bit code.
        if (len != 1 && ((start + count[len]) & 1))
            return false;
        start = (start + count[len]) / 2;
    }
    uint32_t next[33];
    std::copy(_firstCode, _firstCode + 33, next);
    for (unsigned s = 0; s < _numSymbols; ++s) {
        const unsigned len = _lengths[s];
        if (len == 0)
            continue;
        const uint32_t c = next[len]++;
        if (c >> len)
            return false; // does not fit in its length
        _codes[s] = c;
    }
    return true;
}

bool HuffmanCode::_buildLookup() {
    _lookupBits = std::min(_maxBits, MaxLookupBits);
    _lookup.assign(size_t(1) << _lookupBits, 0);
    uint32_t longEnd[33] = {};
    uint32_t longCount = 0;
    for (unsigned len = _lookupBits + 1; len <= _maxBits; ++len) {
        _longStart[len] = longEnd[len] = longCount;
        longCount += _lengthCount[len];
    }
    _longSymbols.resize(longCount);
    for (unsigned s = 0; s < _numSymbols; ++s) {
        const unsigned len = _lengths[s];
        if (len == 0)
            continue;
        if (len > _lookupBits) {
            // Symbols are visited in order, which within a length is the order of their codes.
            _longSymbols[longEnd[len]++] = uint16_t(s);
            uint32_t& entry = _lookup[_codes[s] >> (len - _lookupBits)];
            if (entry != 0 && entry != LongCode)
                return false; // a shorter code is a prefix of this one
            entry = LongCode;
            continue;
        }
        // A short code owns every slot that begins with it: in a 10-bit table, length 3 and code 1
        // fill 128 to 255.
        const unsigned shift = _lookupBits - len;
        const size_t begin = size_t(_codes[s]) << shift;
        const size_t end = size_t(_codes[s] + 1) << shift;
        for (size_t i = begin; i < end; ++i) {
            if (_lookup[i] != 0)
                return false; // overlapping codes
            // Never 0, even for symbol 0, because the length is at least 1.
            _lookup[i] = s << 8 | len;
        }
    }
    return true;
}

int HuffmanCode::decode(BitReader& in) const {
    const uint32_t entry = _lookup[in.peek(_lookupBits)];
    const uint32_t len = entry & 0xFF;
    if (len == LongCode)
        return _decodeLong(in);
    if (len == 0)
        return -1;
    in.skip(len);
    return int(entry >> 8);
}

int HuffmanCode::_decodeLong(BitReader& in) const {
    // Codes are prefix-free, so the shortest length whose range holds the bits is the code's.
    for (unsigned len = _lookupBits + 1; len <= _maxBits; ++len) {
        // If the bits are below the first code, the unsigned difference wraps to a huge value, so
        // one comparison checks both ends of the range.
        const uint32_t index = in.peek(len) - _firstCode[len];
        if (index < _lengthCount[len]) {
            in.skip(len);
            return _longSymbols[_longStart[len] + index];
        }
    }
    return -1;
}

// A symbol that was not counted has length 0 and no code, so it must not be passed.
void HuffmanCode::encode(BitWriter& out, unsigned symbol) const {
    out.write(_codes[symbol], _lengths[symbol]);
}

// Returns the deepest leaf's depth, which may exceed _maxBits; the caller then retries with a
// smaller scale.
unsigned HuffmanCode::_buildLengths(const uint32_t* counts, uint64_t scale, uint64_t total,
                                    std::vector<uint8_t>& lengths) {
    struct Node {
        uint64_t weight;
        int parent;
        unsigned symbol;
    };
    std::vector<Node> nodes;
    std::vector<int> list;
    for (unsigned s = 0; s < _numSymbols; ++s) {
        if (counts[s] == 0)
            continue;
        uint64_t w = uint64_t(counts[s]) * scale / total;
        // Scaling can round a rare symbol to 0, as in 3 * 100 / 1000. Weight 1 keeps it in the
        // tree.
        nodes.push_back({std::max<uint64_t>(w, 1), -1, s});
    }
    lengths.assign(_numSymbols, 0);
    if (nodes.empty())
        return 0;
    // A lone leaf has depth 0, which would mean unused, so it gets 1.
    if (nodes.size() == 1) {
        lengths[nodes[0].symbol] = 1;
        return 1;
    }
    const size_t leaves = nodes.size();
    for (size_t i = 0; i < leaves; ++i)
        list.push_back(int(i));
    // Heaviest first, so the two lightest are at the back. Breaking ties by symbol makes the
    // lengths reproducible.
    std::stable_sort(list.begin(), list.end(), [&](int a, int b) {
        if (nodes[a].weight != nodes[b].weight)
            return nodes[a].weight > nodes[b].weight;
        return nodes[a].symbol < nodes[b].symbol;
    });
    nodes.reserve(leaves * 2);
    while (list.size() > 1) {
        const int n1 = list.back();
        list.pop_back();
        const int n0 = list.back();
        list.pop_back();
        const int parent = int(nodes.size());
        nodes.push_back({nodes[n0].weight + nodes[n1].weight, -1, 0});
        nodes[n0].parent = parent;
        nodes[n1].parent = parent;
        // After every item of equal or larger weight.
        auto pos =
            std::find_if(list.begin(), list.end(), [&](int i) { return nodes[i].weight < nodes[parent].weight; });
        // Behind its equals the new node is merged before them; moving it could change the lengths
        // and so the encoded bytes.
        list.insert(pos, parent);
    }
    unsigned maxDepth = 0;
    for (size_t i = 0; i < leaves; ++i) {
        unsigned depth = 0;
        for (int p = nodes[i].parent; p >= 0; p = nodes[p].parent)
            ++depth;
        lengths[nodes[i].symbol] = uint8_t(std::min(depth, 255u));
        maxDepth = std::max(maxDepth, depth);
    }
    return maxDepth;
}

void HuffmanCode::buildFromCounts(const uint32_t* counts) {
    uint64_t total = 0;
    for (unsigned s = 0; s < _numSymbols; ++s)
        total += counts[s];
    std::vector<uint8_t> best(_numSymbols, 0), trial;
    if (total > 0) {
        // Scale the weights down until the tree fits in maxBits, searching for the largest scale that does.
        uint64_t lo = 0, hi = total * 2;
        // The first w equals total, so unscaled counts are tried first and end the search if they
        // fit. At w = 0 all weights are 1 and the tree is flat, so the loop ends as long as
        // 2^_maxBits is at least the number of used symbols.
        for (;;) {
            const uint64_t w = (lo + hi) / 2;
            if (_buildLengths(counts, w, total, trial) <= _maxBits) {
                best = trial;
                lo = w;
                if (w == total || hi - lo <= 1)
                    break;
            } else {
                hi = w;
            }
        }
    }
    _lengths = best;
    _assignCodes();
    _buildLookup();
}

bool HuffmanCode::readRleTree(BitReader& in) {
    const unsigned nb = _maxBits >= 16 ? 5 : _maxBits >= 8 ? 4 : 3;
    unsigned i = 0;
    while (i < _numSymbols) {
        const unsigned v = in.read(nb);
        // The value 1 is the escape, so a real length 1 is sent as 1, 1. With 4-bit fields, 1, 0,
        // 7 means ten zeros.
        if (v != 1) {
            _lengths[i++] = uint8_t(v);
            continue;
        }
        const unsigned w = in.read(nb);
        if (w == 1) {
            _lengths[i++] = 1;
            continue;
        }
        const unsigned repeat = in.read(nb) + 3;
        if (i + repeat > _numSymbols)
            return false;
        for (unsigned k = 0; k < repeat; ++k)
            _lengths[i++] = uint8_t(w);
    }
    return !in.overflowed() && _assignCodes() && _buildLookup();
}

void HuffmanCode::writeRleTree(BitWriter& out) const {
    const unsigned nb = _maxBits >= 16 ? 5 : _maxBits >= 8 ? 4 : 3;
    const unsigned maxRepeat = (1u << nb) - 1;
    for (unsigned i = 0; i < _numSymbols;) {
        const unsigned value = _lengths[i];
        unsigned count = 1;
        while (i + count < _numSymbols && _lengths[i + count] == value)
            ++count;
        i += count;
        while (count > 0) {
            if (value == 1) {
                out.write(1, nb);
                out.write(1, nb);
                count -= 1;
            } else if (count <= 2) {
                out.write(value, nb);
                count -= 1;
            } else {
                // With 4-bit fields a run of 20 goes out as 18 and then two single values.
                const unsigned k = std::min(count - 3, maxRepeat);
                out.write(1, nb);
                out.write(value, nb);
                out.write(k, nb);
                count -= k + 3;
            }
        }
    }
}

namespace {
// The code lengths of the byte code are themselves sent as tokens: v+1 = length v, 0 = repeat the previous.
constexpr unsigned TreeTokens = 24;
// Lengths are sent in 3 bits and 7 ends the list, which leaves 6 as the longest.
constexpr unsigned TreeTokenBits = 6;
constexpr unsigned RleFullBits = 8;

struct LengthToken {
    unsigned token;
    unsigned repeat;
};

// Lengths 8, 8, 8, 8, 0 become token 9, a repeat of 3 and token 1. A single repeat is sent as a
// plain length, as repeat counts start at 2.
std::vector<LengthToken> tokenizeLengths(const std::vector<uint8_t>& lengths) {
    std::vector<LengthToken> tokens;
    int last = -1;
    unsigned extra = 0;
    auto flush = [&] {
        if (extra == 1)
            tokens.push_back({unsigned(last) + 1, 0});
        else if (extra > 1)
            tokens.push_back({0, extra});
        extra = 0;
    };
    for (uint8_t v : lengths) {
        if (int(v) != last && extra > 0)
            flush();
        if (int(v) == last) {
            extra++;
        } else {
            tokens.push_back({unsigned(v) + 1u, 0});
            last = v;
            extra = 0;
        }
    }
    flush();
    return tokens;
}
} // namespace

void HuffmanCode::writeHuffmanTree(BitWriter& out) const {
    const std::vector<LengthToken> tokens = tokenizeLengths(_lengths);
    uint32_t histogram[TreeTokens] = {};
    for (const LengthToken& t : tokens)
        histogram[t.token]++;
    HuffmanCode small(TreeTokens, TreeTokenBits);
    small.buildFromCounts(histogram);

    out.write(small.length(0), 3);
    unsigned first = 1;
    while (first < TreeTokens && small.length(first) == 0)
        ++first;
    // The value first - 1 has to fit in 3 bits; unused tokens from 8 on are sent as zero lengths.
    first = std::min(first, 8u);
    unsigned lastUsed = TreeTokens - 1;
    while (lastUsed > 0 && small.length(lastUsed) == 0)
        --lastUsed;
    out.write(first - 1, 3);
    for (unsigned i = first; i <= lastUsed; ++i)
        out.write(small.length(i), 3);
    out.write(7, 3);

    for (const LengthToken& t : tokens) {
        small.encode(out, t.token);
        if (t.token == 0) {
            // A repeat of 20 is written as 7 and then 11; the reader forms 7 + 2 + 11.
            if (t.repeat - 2 < 7) {
                out.write(t.repeat - 2, 3);
            } else {
                out.write(7, 3);
                out.write(t.repeat - 2 - 7, RleFullBits);
            }
        }
    }
}

bool HuffmanCode::readHuffmanTree(BitReader& in) {
    std::vector<uint8_t> smallLengths(TreeTokens, 0);
    smallLengths[0] = uint8_t(in.read(3));
    const unsigned start = in.read(3) + 1;
    bool terminated = false;
    for (unsigned i = 1; i < TreeTokens; ++i) {
        if (i < start || terminated)
            continue;
        const unsigned v = in.read(3);
        if (v == 7)
            terminated = true;
        else
            smallLengths[i] = uint8_t(v);
    }
    HuffmanCode small(TreeTokens, TreeTokenBits);
    if (!small.setLengths(smallLengths))
        return false;

    unsigned i = 0;
    unsigned previous = 0;
    while (i < _numSymbols) {
        const int token = small.decode(in);
        if (token < 0 || in.overflowed())
            return false;
        if (token == 0) {
            unsigned count = in.read(3) + 2;
            if (count == 9)
                count += in.read(RleFullBits);
            // A repeat running past the table is cut short here, whereas readRleTree rejects it.
            for (unsigned k = 0; k < count && i < _numSymbols; ++k)
                _lengths[i++] = uint8_t(previous);
        } else {
            previous = unsigned(token) - 1;
            _lengths[i++] = uint8_t(previous);
        }
    }
    // Tokens can express lengths up to 22; _assignCodes turns down those above _maxBits.
    return !in.overflowed() && _assignCodes() && _buildLookup();
}

} // namespace tessaly
