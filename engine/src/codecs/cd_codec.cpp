/*
 * Stores a CD hunk as two separately compressed streams, one holding the sector parts of its
 * frames and one the subcode parts. The payload opens with a bitmap, one bit per frame, and the
 * big-endian byte length of the sector stream; the subcode stream takes the rest. Encoding clears
 * what can be rebuilt in marked sectors, and decoding puts it back after reassembling the frame.
 * Both directions overwrite the same two member buffers, so one object handles one hunk at a time.
 */
#include "codecs/cd_codec.h"

#include <algorithm>
#include <cstring>

#include "cd/cd_sector.h"
#include "codecs/fourcc.h"
#include "codecs/lzma_codec.h"
#include "codecs/zlib_codec.h"
#include "codecs/zstd_codec.h"
#include "util/error.h"

namespace tessaly {

using namespace cdsector;

CdCodec::CdCodec(uint32_t tag, uint32_t hunkBytes, const CodecOptions& options)
    : _tag(tag), _frames(hunkBytes / FrameBytes), _sectors(_frames * SectorBytes), _subcode(_frames * SubcodeBytes) {
    // Zstd serves both streams; the other tags need zlib at least for subcode, so it is made even
    // when LZMA takes the sectors.
    if (tag == fourcc::CdZstd)
        _zstd = std::make_unique<ZstdCodec>(options);
    else
        _zlib = std::make_unique<ZlibCodec>(options);
    if (tag == fourcc::CdLzma)
        _lzma = std::make_unique<LzmaCodec>(_frames * SectorBytes, options);
}

// Defined here because the unique_ptr members need the complete codec types, which the header only
// forward-declares.
CdCodec::~CdCodec() = default;

void CdCodec::_decodeStream(bool sectors, std::span<const uint8_t> in, std::span<uint8_t> out) {
    if (_zstd)
        _zstd->decode(in, out);
    else if (sectors && _lzma)
        _lzma->decode(in, out);
    else
        _zlib->decode(in, out);
}

bool CdCodec::_encodeStream(bool sectors, std::span<const uint8_t> in, std::vector<uint8_t>& out, size_t limit) {
    if (_zstd)
        return _zstd->encodeLimited(in, out, limit);
    if (sectors && _lzma)
        return _lzma->encodeLimited(in, out, limit);
    return _zlib->encodeLimited(in, out, limit);
}

void CdCodec::decode(std::span<const uint8_t> payload, std::span<uint8_t> hunk) {
    const size_t bitmapBytes = (_frames + 7) / 8;
    // Both sides derive the field width from the hunk size, so it is not stored: 65535 bytes give
    // 2, 65536 give 3.
    const size_t lengthBytes = hunk.size() < 65536 ? 2 : 3;
    const size_t headerBytes = bitmapBytes + lengthBytes;
    if (payload.size() < headerBytes)
        throw Error(ErrorCode::HunkCorrupt, "CD payload too short");
    const uint8_t* p = payload.data();
    size_t sectorLength = 0;
    for (size_t i = 0; i < lengthBytes; ++i)
        sectorLength = sectorLength << 8 | p[bitmapBytes + i];
    if (sectorLength > payload.size() - headerBytes)
        throw Error(ErrorCode::HunkCorrupt, "CD sector stream overruns the payload");
    _decodeStream(true, payload.subspan(headerBytes, sectorLength), _sectors);
    _decodeStream(false, payload.subspan(headerBytes + sectorLength), _subcode);
    for (uint32_t f = 0; f < _frames; ++f) {
        uint8_t* frame = hunk.data() + size_t(f) * FrameBytes;
        std::memcpy(frame, _sectors.data() + size_t(f) * SectorBytes, SectorBytes);
        std::memcpy(frame + SectorBytes, _subcode.data() + size_t(f) * SubcodeBytes, SubcodeBytes);
        if (p[f / 8] & (1u << (f % 8))) {
            std::memcpy(frame, SyncPattern, SyncBytes);
            eccGenerate(frame);
        }
    }
}

bool CdCodec::encode(std::span<const uint8_t> hunk, std::vector<uint8_t>& payload, size_t limit) {
    limit = std::min(limit, hunk.size());
    const size_t bitmapBytes = (_frames + 7) / 8;
    const size_t lengthBytes = hunk.size() < 65536 ? 2 : 3;
    payload.assign(bitmapBytes + lengthBytes, 0);
    for (uint32_t f = 0; f < _frames; ++f) {
        const uint8_t* frame = hunk.data() + size_t(f) * FrameBytes;
        uint8_t* sector = _sectors.data() + size_t(f) * SectorBytes;
        std::memcpy(sector, frame, SectorBytes);
        std::memcpy(_subcode.data() + size_t(f) * SubcodeBytes, frame + SectorBytes, SubcodeBytes);
        // Only the copy in _sectors is cleared, and only if the ECC verifies, since decode
        // regenerates it instead of reading it.
        if (hasSync(frame) && eccVerify(frame)) {
            payload[f / 8] |= uint8_t(1u << (f % 8));
            std::memset(sector, 0, SyncBytes);
            eccClear(sector);
        }
    }
    // Limits count the whole payload, header included; testing the size first keeps the
    // subtraction from wrapping.
    if (payload.size() >= limit || !_encodeStream(true, _sectors, payload, limit - payload.size()))
        return false;
    const size_t sectorLength = payload.size() - bitmapBytes - lengthBytes;
    if (sectorLength >> (8 * lengthBytes))
        return false;
    // Fills the zero bytes reserved before compression, when the length was not yet known.
    for (size_t i = 0; i < lengthBytes; ++i)
        payload[bitmapBytes + i] = uint8_t(sectorLength >> (8 * (lengthBytes - 1 - i)));
    if (payload.size() >= limit)
        return false;
    // The subcode stream is always there, even when it does not shrink; only the total has to.
    return _encodeStream(false, _subcode, payload, limit - payload.size());
}

} // namespace tessaly
