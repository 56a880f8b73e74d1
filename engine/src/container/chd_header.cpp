/*
 * Converts between the on-disk CHD header, whose integers are big-endian, and ChdHeader. Parsing
 * goes from the version to the matching field layout, then applies size checks common to all
 * versions, so callers get one struct whichever version was read. Writing covers v5 alone.
 */
#include "container/chd_header.h"

#include <cstring>

#include "codecs/fourcc.h"
#include "container/compressed_map.h"
#include "util/byte_order.h"
#include "util/error.h"

namespace tessaly {

namespace {
constexpr uint8_t Magic[8] = {'M', 'C', 'o', 'm', 'p', 'r', 'H', 'D'};
constexpr uint32_t MaxHunkBytes = 16u << 20;

// Only builds the error; callers write the `throw` themselves.
Error corrupt(const std::string& what) {
    return Error(ErrorCode::Corrupt, "CHD header is damaged (" + what + ")");
}

void copySha1(Sha1Digest& digest, const uint8_t* p) {
    std::memcpy(digest.data(), p, digest.size());
}
} // namespace

// In v5 a non-zero parent digest is the sole sign of a parent, while v3/v4 go by the flag, even if
// the digest is zero.
bool ChdHeader::hasParent() const {
    return version == 5 ? !isZero(parentSha1) : (flags & 1) != 0;
}

ChdHeader ChdHeader::parse(const uint8_t* p, size_t size, uint64_t fileSize) {
    // 16 bytes cover the magic, the length at 8 and the version at 12, all that is read before the
    // full length is checked.
    if (size < 16 || std::memcmp(p, Magic, 8) != 0)
        throw Error(ErrorCode::NotChd, "Not a CHD file");
    ChdHeader h;
    h.version = getBe32(p + 12);
    const uint32_t length = getBe32(p + 8);
    // Must come before headerBytes(), which returns the v5 length for any version other than 3 or
    // 4.
    if (h.version < 3 || h.version > 5)
        throw Error(ErrorCode::UnsupportedVersion, "Unsupported CHD version " + std::to_string(h.version));
    if (length != h.headerBytes())
        throw corrupt("wrong header length");
    // From here on the fixed offsets are within the data: the last field ends at 124 in v5, 120 in
    // v3 and 108 in v4.
    if (size < length || fileSize < length)
        throw Error(ErrorCode::Truncated, "File is truncated");

    if (h.version == 5) {
        for (int i = 0; i < 4; ++i)
            h.codecs[size_t(i)] = getBe32(p + 16 + 4 * i);
        h.logicalBytes = getBe64(p + 32);
        h.mapOffset = getBe64(p + 40);
        h.metaOffset = getBe64(p + 48);
        h.hunkBytes = getBe32(p + 56);
        h.unitBytes = getBe32(p + 60);
        copySha1(h.rawSha1, p + 64);
        copySha1(h.sha1, p + 84);
        copySha1(h.parentSha1, p + 104);
        if (h.unitBytes == 0)
            throw corrupt("unit size 0");
        // Used slots must come first: after one empty slot, any later non-zero tag is rejected, so
        // {zlib, 0, lzma, 0} fails.
        bool empty = false;
        for (uint32_t c : h.codecs) {
            if (empty && c != 0)
                throw corrupt("codec slots out of order");
            empty = empty || c == 0;
        }
    } else {
        h.flags = getBe32(p + 16);
        h.compression = getBe32(p + 20);
        h.hunkCount = getBe32(p + 24);
        h.logicalBytes = getBe64(p + 28);
        h.metaOffset = getBe64(p + 36);
        h.mapOffset = length;
        if (h.version == 3) {
            h.hunkBytes = getBe32(p + 76);
            // v3 stores a single digest for the data, so both fields receive the same 20 bytes.
            copySha1(h.rawSha1, p + 80);
            copySha1(h.sha1, p + 80);
            copySha1(h.parentSha1, p + 100);
        } else {
            h.hunkBytes = getBe32(p + 44);
            copySha1(h.sha1, p + 48);
            copySha1(h.parentSha1, p + 68);
            copySha1(h.rawSha1, p + 88);
        }
        if (h.flags & ~3u)
            throw corrupt("unknown flags");
        // Also keeps the index into the four-entry table below in range.
        if (h.compression > 3)
            throw corrupt("unknown compression " + std::to_string(h.compression));
        static const uint32_t legacy[] = {fourcc::None, fourcc::Zlib, fourcc::Zlib, fourcc::AvHuff};
        h.codecs[0] = legacy[h.compression];
        // Clears whatever bytes the field held, so that the digest is zero whenever hasParent() is
        // false.
        if (!(h.flags & 1))
            h.parentSha1 = {};
    }
    // The zero test has to run before the division below.
    if (h.hunkBytes == 0 || h.hunkBytes > MaxHunkBytes)
        throw corrupt("hunk size " + std::to_string(h.hunkBytes));
    // Rounds up, so a partly filled last hunk counts: 10000 bytes in hunks of 4096 need (10000 +
    // 4095) / 4096 = 3.
    const uint64_t needed = (h.logicalBytes + h.hunkBytes - 1) / h.hunkBytes;
    if (h.version == 5) {
        if (needed > UINT32_MAX)
            throw corrupt("too many hunks");
        // v5 stores no hunk count, so it is derived; v3/v4 store one, which may exceed what the
        // logical size needs.
        h.hunkCount = uint32_t(needed);
    } else if (needed > h.hunkCount) {
        throw corrupt("logical size larger than the hunks");
    }
    // Beyond this even a run-length coded map cannot describe the hunks; the map decoder's own bound is
    // tighter, so a blank disk (one hunk stored, the rest copies of it) passes here as it does there.
    if (uint64_t(h.hunkCount) > CompressedMap::FreeHunks + fileSize * 8)
        throw Error(ErrorCode::Truncated, "File is truncated");
    return h;
}

// Offsets mirror the v5 branch of parse(). The version is written as 5 whatever `version` holds,
// and flags, compression and hunkCount are left out, so map and metadata offsets must be final
// before the call.
std::array<uint8_t, ChdHeader::V5Bytes> ChdHeader::serializeV5() const {
    std::array<uint8_t, V5Bytes> out{};
    std::memcpy(out.data(), Magic, 8);
    putBe32(&out[8], V5Bytes);
    putBe32(&out[12], 5);
    for (int i = 0; i < 4; ++i)
        putBe32(&out[size_t(16 + 4 * i)], codecs[size_t(i)]);
    putBe64(&out[32], logicalBytes);
    putBe64(&out[40], mapOffset);
    putBe64(&out[48], metaOffset);
    putBe32(&out[56], hunkBytes);
    putBe32(&out[60], unitBytes);
    std::memcpy(&out[64], rawSha1.data(), 20);
    std::memcpy(&out[84], sha1.data(), 20);
    std::memcpy(&out[104], parentSha1.data(), 20);
    return out;
}

} // namespace tessaly
