/*
 * Packs the sector parts of a CD hunk's frames into FLAC as if they were audio and the subcode
 * parts into Deflate, straight after it. Decoding therefore has to run FLAC first, because its
 * consumed byte count is where the Deflate data begins. Both directions use the two member buffers
 * as scratch space.
 */
#include "codecs/cd_flac_codec.h"

#include <algorithm>
#include <cstring>

#include "cd/cd_sector.h"
#include "codecs/fourcc.h"
#include "util/error.h"

namespace tessaly {

using namespace cdsector;

// With 8 sectors of 2352 bytes there are 4704 stereo samples, halved once to a block size of 2352.
CdFlacCodec::CdFlacCodec(uint32_t hunkBytes, const CodecOptions& options)
    : _flac(options), _zlib(options), _frames(hunkBytes / FrameBytes),
      _blockSize(FlacStream::blockSize(_frames * SectorBytes, 2352)), _sectors(_frames * SectorBytes),
      _subcode(_frames * SubcodeBytes) {}

uint32_t CdFlacCodec::fourcc() const {
    return fourcc::CdFlac;
}

void CdFlacCodec::decode(std::span<const uint8_t> payload, std::span<uint8_t> hunk) {
    const size_t used =
        _flac.decode(payload.data(), payload.size(), _blockSize, true, _sectors.data(), _sectors.size());
    _zlib.decode(payload.subspan(used), _subcode);
    for (uint32_t f = 0; f < _frames; ++f) {
        uint8_t* frame = hunk.data() + size_t(f) * FrameBytes;
        std::memcpy(frame, _sectors.data() + size_t(f) * SectorBytes, SectorBytes);
        std::memcpy(frame + SectorBytes, _subcode.data() + size_t(f) * SubcodeBytes, SubcodeBytes);
    }
}

bool CdFlacCodec::encode(std::span<const uint8_t> hunk, std::vector<uint8_t>& payload, size_t limit) {
    limit = std::min(limit, hunk.size());
    for (uint32_t f = 0; f < _frames; ++f) {
        const uint8_t* frame = hunk.data() + size_t(f) * FrameBytes;
        std::memcpy(_sectors.data() + size_t(f) * SectorBytes, frame, SectorBytes);
        std::memcpy(_subcode.data() + size_t(f) * SubcodeBytes, frame + SectorBytes, SubcodeBytes);
    }
    payload.clear();
    if (!_flac.encode(_sectors.data(), _sectors.size(), true, _blockSize, payload, limit))
        return false;
    // A successful FLAC pass never leaves the payload above limit, so the difference cannot wrap.
    return _zlib.encodeLimited(_subcode, payload, limit - payload.size());
}

} // namespace tessaly
