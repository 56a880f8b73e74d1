/*
 * Turns an image into ECM records in two passes: pack first classifies the sectors and lists them
 * as units, then joins neighbouring units of one type into a record of head and payload.
 * sectorType names a type only when regenerates rebuilds the sector exactly from what payload
 * would keep, so a sector with errors falls back to plain bytes. An end mark and the EDC of the
 * whole image close the output.
 */
#include "ecm_packer.h"

#include "cd/cd_sector.h"

#include <cstring>

namespace tessaly::fixture {

namespace {

void putLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// What a decoder writes for `type` from the sector's kept bytes (the whole 2,352 bytes for type 1, 16..2351 else).
bool regenerates(const uint8_t* sector, int type) {
    uint8_t copy[2352] = {};
    if (type == 1) {
        std::memcpy(copy, cdsector::SyncPattern, 12);
        std::memcpy(copy + 12, sector + 12, 3);
        copy[15] = 1;
        std::memcpy(copy + 16, sector + 16, 2048);
        // The EDC goes in before the ECC is made, because the parity covers it. The eight bytes
        // after it stay zero, so a sector with anything else there does not match.
        putLe32(copy + 2064, cdsector::edc(copy, 2064));
        cdsector::eccGenerate(copy);
        return std::memcmp(copy, sector, 2352) == 0;
    }
    // The address in bytes 12 to 14 stays zero and out of the comparison, since pack stores the
    // first 16 bytes of such a sector as plain data.
    copy[15] = 2;
    std::memcpy(copy + 16, sector + 16, 4);
    // One subheader copy is kept, so a sector whose two copies differ fails the comparison.
    std::memcpy(copy + 20, sector + 16, 4);
    if (type == 2) {
        std::memcpy(copy + 24, sector + 24, 2048);
        putLe32(copy + 2072, cdsector::edc(copy + 16, 2056));
        cdsector::eccGenerate(copy);
    } else {
        std::memcpy(copy + 24, sector + 24, 2324);
        putLe32(copy + 2348, cdsector::edc(copy + 16, 2332));
    }
    return std::memcmp(copy + 16, sector + 16, 2336) == 0;
}

int sectorType(const uint8_t* sector) {
    if (!cdsector::hasSync(sector))
        return 0;
    if (sector[15] == 1 && regenerates(sector, 1))
        return 1;
    if (sector[15] == 2) {
        // Byte 18 is the submode, whose bit 0x20 marks Form 2.
        const int type = (sector[18] & 0x20) ? 3 : 2;
        if (regenerates(sector, type))
            return type;
    }
    return 0;
}

// The first byte holds the type in its low two bits, then five bits of count - 1; a set top bit
// announces a further byte with seven more. 100 Mode 1 sectors: 99 = 3 x 32 + 3 gives 0x8D, 0x03.
// The count must be at least 1, as 0 wraps round and yields the end mark.
void head(std::vector<uint8_t>& out, int type, uint32_t count) {
    uint32_t value = count - 1;
    uint8_t byte = uint8_t(type | (value & 0x1F) << 2);
    value >>= 5;
    while (value) {
        out.push_back(byte | 0x80);
        byte = uint8_t(value & 0x7F);
        value >>= 7;
    }
    out.push_back(byte);
}

// One unit's kept bytes.
void payload(std::vector<uint8_t>& out, const uint8_t* sector, int type) {
    // Type 1 keeps 3 + 2,048 = 2,051 bytes, type 2 keeps 4 + 2,048 = 2,052 and type 3 keeps 4 +
    // 2,324 = 2,328.
    if (type == 1) {
        out.insert(out.end(), sector + 12, sector + 15);
        out.insert(out.end(), sector + 16, sector + 16 + 2048);
    } else {
        out.insert(out.end(), sector + 16, sector + 20);
        out.insert(out.end(), sector + 24, sector + 24 + (type == 2 ? 2048 : 2324));
    }
}

} // namespace

std::vector<uint8_t> EcmPacker::pack(const std::vector<uint8_t>& image) {
    std::vector<uint8_t> out = {'E', 'C', 'M', 0};
    // Units in order: (type, start); type 0 runs count bytes.
    struct Unit {
        int type;
        size_t start;
        size_t bytes;
    };
    std::vector<Unit> units;
    for (size_t at = 0; at < image.size(); at += 2352) {
        const size_t bytes = std::min<size_t>(2352, image.size() - at);
        // A tail shorter than a sector is kept plain.
        const int type = bytes == 2352 ? sectorType(image.data() + at) : 0;
        if (type >= 2)
            units.push_back({0, at, 16}); // sync and header stay plain bytes
        units.push_back({type, type >= 2 ? at + 16 : at, type >= 2 ? 2336 : bytes});
    }
    for (size_t i = 0; i < units.size();) {
        size_t j = i;
        uint64_t count = 0;
        while (j < units.size() && units[j].type == units[i].type &&
               (units[i].type != 0 || units[j].start == units[i].start + count)) {
            // Plain records count bytes, the others sectors. An audio sector followed by a Mode 2
            // one gives a plain record of 2,352 + 16 = 2,368 bytes, then a type 2 record of one
            // sector.
            count += units[i].type == 0 ? units[j].bytes : 1;
            ++j;
        }
        head(out, units[i].type, static_cast<uint32_t>(count));
        // payload indexes from the start of the sector, so the 16 bytes added to a Mode 2 unit's
        // start come off again.
        for (size_t k = i; k < j; ++k) {
            if (units[k].type == 0)
                out.insert(out.end(), image.begin() + units[k].start, image.begin() + units[k].start + units[k].bytes);
            else
                payload(out, image.data() + units[k].start - (units[k].type >= 2 ? 16 : 0), units[k].type);
        }
        i = j;
    }
    // A type 0 head whose count - 1 is 0xFFFFFFFF: the end mark.
    out.insert(out.end(), {0xFC, 0xFF, 0xFF, 0xFF, 0x3F});
    out.resize(out.size() + 4);
    putLe32(out.data() + out.size() - 4, cdsector::edc(image.data(), image.size()));
    return out;
}

} // namespace tessaly::fixture
