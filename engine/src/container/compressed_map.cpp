/*
 * Turns the packed hunk map into a flat array of entries and back. Both directions handle the
 * run-length coded types first, then the fields each type calls for. They must keep the same
 * running state (last self target, last parent target, next file offset), because the short types
 * carry only a difference from it. A CRC over the expanded entries checks the result, so encode
 * and decode have to feed it the same values.
 */
#include "container/compressed_map.h"

#include <algorithm>
#include <bit>

#include "codecs/huffman_code.h"
#include "util/bit_reader.h"
#include "util/bit_writer.h"
#include "util/byte_order.h"
#include "util/crc16.h"
#include "util/error.h"

namespace tessaly {

namespace {

// Symbols of the type list after codec slots 0 to 3. Here 7 and 8 are run markers, so the Mini and
// Unstored kinds with those numbers cannot appear in this map. 9 to 13 exist only in packed form
// and expand to TypeSelf or TypeParent.
enum : unsigned {
    TypeNone = 4,
    TypeSelf = 5,
    TypeParent = 6,
    RleSmall = 7,
    RleLarge = 8,
    Self0 = 9,
    Self1 = 10,
    ParentSelf = 11,
    Parent0 = 12,
    Parent1 = 13,
};

Error corruptMap(const char* why) {
    return Error(ErrorCode::Corrupt, std::string("CHD map is corrupt (") + why + ")");
}

// The 12-byte expanded entry the map CRC covers.
uint16_t crcEntry(uint16_t crc, unsigned type, uint32_t length, uint64_t offset, uint16_t hunkCrc) {
    uint8_t raw[12];
    raw[0] = uint8_t(type);
    putBe24(raw + 1, length);
    putBe48(raw + 4, offset);
    putBe16(raw + 10, hunkCrc);
    return crc16(raw, sizeof raw, crc);
}

// Gives 0 for 0, so a field that is zero throughout takes no room; 4096 gives 13.
unsigned bitLength(uint64_t v) {
    return unsigned(std::bit_width(v));
}

} // namespace

uint32_t CompressedMap::bitsLength(const uint8_t* header) {
    return getBe32(header);
}

std::vector<MapEntry> CompressedMap::decode(const uint8_t* header, const uint8_t* bits, size_t bitsSize,
                                            uint32_t hunkCount, uint32_t hunkBytes, uint32_t unitBytes) {
    const uint64_t firstOffset = getBe48(header + 4);
    const uint16_t mapCrc = getBe16(header + 10);
    const unsigned lengthBits = header[12], selfBits = header[13], parentBits = header[14];
    if (lengthBits > 32 || selfBits > 32 || parentBits > 32)
        throw corruptMap("field widths");

    // A stored hunk costs at least its 16-bit CRC in the map, but runs of references can cost nothing, so a
    // tiny map may describe millions of hunks. Beyond a fixed allowance the map has to pay for its hunks: that
    // bounds what a hostile header can make us allocate to a small multiple of the map's size.
    if (hunkCount > FreeHunks + uint64_t(bitsSize) / 2)
        throw corruptMap("too short for its hunks");

    BitReader in(bits, bitsSize);
    HuffmanCode code(16, 8);
    if (!code.readRleTree(in))
        throw corruptMap("type tree");

    std::vector<MapEntry> entries(hunkCount);
    std::vector<uint8_t> types(hunkCount);
    // Starting last at 0 lets the list open with a run marker, which then repeats codec slot 0;
    // encode relies on this by starting prev at 0.
    unsigned last = 0, repeat = 0;
    for (uint32_t h = 0; h < hunkCount; ++h) {
        if (repeat > 0) {
            types[h] = uint8_t(last);
            --repeat;
            continue;
        }
        const int s = code.decode(in);
        if (s < 0 || in.overflowed())
            throw corruptMap("type list");
        if (s == RleSmall) {
            types[h] = uint8_t(last);
            // This hunk is the first of the run, so a count of 0 means 3 hunks and 15 means 18. A
            // failed decode counts as 0.
            repeat = 2 + unsigned(std::max(code.decode(in), 0));
        } else if (s == RleLarge) {
            types[h] = uint8_t(last);
            // The high digit comes first: hi 1 and lo 4 give 18 + 16 + 4 = 38 further hunks, 39
            // with this one.
            const int hi = code.decode(in), lo = code.decode(in);
            repeat = 2 + 16 + 16 * unsigned(std::max(hi, 0)) + unsigned(std::max(lo, 0));
        } else {
            types[h] = uint8_t(s);
            last = unsigned(s);
        }
    }

    uint64_t cursor = firstOffset, lastSelf = 0, lastParent = 0;
    const uint64_t unitsPerHunk = hunkBytes / unitBytes;
    uint16_t crc = 0xFFFF;
    for (uint32_t h = 0; h < hunkCount; ++h) {
        MapEntry& e = entries[h];
        unsigned type = types[h];
        uint32_t length = 0;
        uint64_t offset = 0;
        uint16_t hunkCrc = 0;
        switch (type) {
        case 0:
        case 1:
        case 2:
        case 3:
            length = in.read(lengthBits);
            hunkCrc = uint16_t(in.read(16));
            // The offset is implied by the lengths: with a first offset of 1000 and lengths 300
            // and 200, the hunks lie at 1000 and 1300.
            offset = cursor;
            cursor += length;
            break;
        case TypeNone:
            length = hunkBytes;
            hunkCrc = uint16_t(in.read(16));
            offset = cursor;
            cursor += length;
            break;
        case TypeSelf:
            offset = lastSelf = in.read(selfBits);
            break;
        case TypeParent:
            offset = lastParent = in.read(parentBits);
            break;
        case Self0:
            offset = lastSelf;
            type = TypeSelf;
            break;
        case Self1:
            offset = ++lastSelf;
            type = TypeSelf;
            break;
        case ParentSelf:
            // Counted in units: with 8 units per hunk, hunk 5 points at unit 40. lastParent moves
            // too, so a Parent1 right after it means unit 48.
            offset = lastParent = uint64_t(h) * hunkBytes / unitBytes;
            type = TypeParent;
            break;
        case Parent0:
            offset = lastParent;
            type = TypeParent;
            break;
        case Parent1:
            offset = lastParent += unitsPerHunk;
            type = TypeParent;
            break;
        default:
            throw corruptMap("unknown hunk type");
        }
        // MapEntry keeps 24 bits of length and would silently drop the rest, while lengthBits may
        // be up to 32.
        if (length > 0xFFFFFF)
            throw corruptMap("hunk length");
        e.offset = offset;
        e.crc = hunkCrc;
        e.set(HunkStorage(type), length);
        crc = crcEntry(crc, type, length, offset, hunkCrc);
    }
    if (in.overflowed())
        throw corruptMap("ends early");
    if (crc != mapCrc)
        throw corruptMap("CRC mismatch");
    return entries;
}

std::vector<uint8_t> CompressedMap::encode(const std::vector<MapEntry>& entries, uint32_t hunkBytes,
                                           uint32_t unitBytes) {
    const uint32_t hunkCount = uint32_t(entries.size());
    const uint64_t unitsPerHunk = hunkBytes / unitBytes;
    uint16_t crc = 0xFFFF;
    std::vector<uint8_t> promoted(hunkCount);
    uint64_t lastSelf = 0, lastParent = 0, maxSelf = 0, maxParent = 0, maxLength = 0, firstOffset = 0;
    bool haveFirst = false;
    for (uint32_t h = 0; h < hunkCount; ++h) {
        const MapEntry& e = entries[h];
        const unsigned type = unsigned(e.storage());
        const bool stored = type <= TypeNone;
        const uint32_t length = type == TypeNone ? hunkBytes : stored ? e.length() : 0;
        // The CRC takes the expanded type, hunkBytes as the length of raw hunks, and zero length
        // and CRC for references, whatever the entry holds, since that is what decode rebuilds.
        crc = crcEntry(crc, type, length, e.offset, stored ? uint16_t(e.crc) : 0);
        unsigned t = type;
        // Only targets that stay TypeSelf are written out, so only they widen the field. lastSelf
        // starts at 0, so a first reference to hunk 0 already becomes Self0.
        if (type == TypeSelf) {
            if (e.offset == lastSelf)
                t = Self0;
            else if (e.offset == lastSelf + 1)
                t = Self1;
            else
                maxSelf = std::max(maxSelf, e.offset);
            lastSelf = e.offset;
        } else if (type == TypeParent) {
            if (e.offset == uint64_t(h) * hunkBytes / unitBytes)
                t = ParentSelf;
            else if (e.offset == lastParent)
                t = Parent0;
            else if (e.offset == lastParent + unitsPerHunk)
                t = Parent1;
            else
                maxParent = std::max(maxParent, e.offset);
            lastParent = e.offset;
        } else {
            maxLength = std::max<uint64_t>(maxLength, length);
            if (!haveFirst) {
                // The only stored-hunk offset the map records. A gap between later stored hunks
                // would make decode compute other offsets and fail the CRC.
                firstOffset = e.offset;
                haveFirst = true;
            }
        }
        promoted[h] = uint8_t(t);
    }

    // Run-length the promoted types into symbols.
    std::vector<uint8_t> symbols;
    unsigned prev = 0;
    // Repeats of prev still to be written, without the symbol that introduced it. They are flushed
    // when the type changes or the list ends.
    uint32_t count = 0;
    for (uint32_t h = 0; h < hunkCount; ++h) {
        const unsigned t = promoted[h];
        if (t == prev)
            ++count;
        if (t != prev || h + 1 == hunkCount) {
            while (count > 0) {
                if (count < 3) {
                    symbols.push_back(uint8_t(prev));
                    count -= 1;
                } else if (count <= 18) {
                    symbols.push_back(RleSmall);
                    symbols.push_back(uint8_t(count - 3));
                    count = 0;
                } else {
                    // 274 is 19 + 255, the most two 4-bit digits can express. A count of 300
                    // becomes marker, 15, 15, and the remaining 26 become marker, 0, 7.
                    const uint32_t n = std::min<uint32_t>(count, 274);
                    symbols.push_back(RleLarge);
                    symbols.push_back(uint8_t((n - 19) >> 4));
                    symbols.push_back(uint8_t((n - 19) & 15));
                    count -= n;
                }
            }
            if (t != prev) {
                symbols.push_back(uint8_t(t));
                prev = t;
            }
        }
    }

    // Run-length digits are coded with the same 16 symbols as the types, so they have to be
    // counted along with them.
    uint32_t histogram[16] = {};
    for (uint8_t s : symbols)
        histogram[s]++;
    HuffmanCode code(16, 8);
    code.buildFromCounts(histogram);

    // Raw hunks count towards maxLength, so they can widen lengthBits although their own length is
    // not written.
    const unsigned lengthBits = bitLength(maxLength), selfBits = bitLength(maxSelf), parentBits = bitLength(maxParent);
    std::vector<uint8_t> out(HeaderBytes, 0);
    BitWriter bw(out);
    code.writeRleTree(bw);
    for (uint8_t s : symbols)
        code.encode(bw, s);
    for (uint32_t h = 0; h < hunkCount; ++h) {
        const MapEntry& e = entries[h];
        switch (promoted[h]) {
        case 0:
        case 1:
        case 2:
        case 3:
            bw.write(e.length(), lengthBits);
            bw.write(e.crc & 0xFFFF, 16);
            break;
        case TypeNone:
            bw.write(e.crc & 0xFFFF, 16);
            break;
        case TypeSelf:
            bw.write(uint32_t(e.offset), selfBits);
            break;
        case TypeParent:
            bw.write(uint32_t(e.offset), parentBits);
            break;
        default:
            break;
        }
    }
    // The size and the data pointer are taken only after the flush, since the vector may still
    // grow until then.
    bw.flush();
    putBe32(out.data(), uint32_t(out.size() - HeaderBytes));
    putBe48(out.data() + 4, firstOffset);
    putBe16(out.data() + 10, crc);
    out[12] = uint8_t(lengthBits);
    out[13] = uint8_t(selfBits);
    out[14] = uint8_t(parentBits);
    return out;
}

} // namespace tessaly
