/*
 * Opens a CHD of version 3, 4 or 5 and serves its data by hunk or by byte range. The constructor
 * parses the header, turns whichever map layout the file has into rawMap or map, and rejects
 * entries whose stored data would lie outside the file. Reads end in Impl::readHunk, which follows
 * the map entry to stored data, a repeated pattern, another hunk or the parent. Header, maps and
 * metadata stay fixed after construction, while the pool of decode contexts changes under its
 * mutex. A parent is assigned without a lock, so it has to be set before reads begin.
 */
#include "container/chd_reader.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

#include "codecs/fourcc.h"
#include "codecs/hunk_codec.h"
#include "container/chd_reader_impl.h"
#include "container/compressed_map.h"
#include "container/metadata_chain.h"
#include "util/byte_order.h"
#include "util/crc16.h"

namespace tessaly {

ChdReader::Impl::Impl(const std::filesystem::path& filePath) : path(filePath), file(filePath) {
    uint8_t head[ChdHeader::V5Bytes] = {};
    // A file shorter than a v5 header is read as far as it goes; the rest of head stays zero and
    // parse gets the real length.
    const size_t headSize = size_t(std::min<uint64_t>(file.size(), sizeof head));
    file.readAt(0, {head, headSize});
    header = ChdHeader::parse(head, headSize, file.size());

    const uint64_t fileSize = file.size();
    if (header.version == 5 && header.codecs[0] == 0) {
        // Uncompressed: raw 4-byte entries, hunk-aligned payloads.
        if (header.mapOffset > fileSize || (fileSize - header.mapOffset) / 4 < header.hunkCount)
            throw Error(ErrorCode::Truncated, "File is truncated");
        // The remaining bytes were divided by 4 rather than the count multiplied, so an oversized
        // hunkCount is rejected before it sizes this buffer.
        std::vector<uint8_t> raw(size_t(header.hunkCount) * 4);
        file.readAt(header.mapOffset, raw);
        rawMap.resize(header.hunkCount);
        for (uint32_t h = 0; h < header.hunkCount; ++h) {
            // Entries count in hunks, not bytes: with 4096-byte hunks, 3 means file offset 12288.
            // Zero means nothing is stored here, and readHunk then takes the parent's data or
            // zeros.
            rawMap[h] = getBe32(&raw[size_t(h) * 4]);
            if (rawMap[h] == 0) {
                (header.hasParent() ? stats.parent : stats.unstored)++;
            } else {
                stats.uncompressed++;
                // The end of the hunk must be in the file: entry 3 with 4096-byte hunks needs
                // 16384 bytes. Widening before the + 1 keeps entry 0xFFFFFFFF from wrapping to 0.
                if ((uint64_t(rawMap[h]) + 1) * header.hunkBytes > fileSize)
                    throw Error(ErrorCode::Truncated, "File is truncated");
            }
        }
    } else if (header.version == 5) {
        // The map is read in two steps: its fixed-size header tells how long the bit stream is,
        // and that length is held against the file size before a buffer is allocated for it.
        uint8_t mapHeader[CompressedMap::HeaderBytes];
        if (header.mapOffset > fileSize || fileSize - header.mapOffset < sizeof mapHeader)
            throw Error(ErrorCode::Truncated, "File is truncated");
        file.readAt(header.mapOffset, mapHeader);
        const uint32_t bitsSize = CompressedMap::bitsLength(mapHeader);
        if (fileSize - header.mapOffset - sizeof mapHeader < bitsSize)
            throw Error(ErrorCode::Truncated, "File is truncated");
        std::vector<uint8_t> bits(bitsSize);
        file.readAt(header.mapOffset + sizeof mapHeader, bits);
        map = CompressedMap::decode(mapHeader, bits.data(), bits.size(), header.hunkCount, header.hunkBytes,
                                    header.unitBytes);
    } else {
        if ((fileSize - header.mapOffset) / 16 < header.hunkCount)
            throw Error(ErrorCode::Truncated, "File is truncated");
        std::vector<uint8_t> raw(size_t(header.hunkCount) * 16);
        file.readAt(header.mapOffset, raw);
        map.resize(header.hunkCount);
        static const HunkStorage legacy[] = {HunkStorage::Unstored, HunkStorage::Codec0, HunkStorage::Raw,
                                             HunkStorage::Mini,     HunkStorage::Self,   HunkStorage::Parent};
        for (uint32_t h = 0; h < header.hunkCount; ++h) {
            // A 16-byte entry holds the offset (8 bytes), a CRC-32 (4), the length (3) and a byte
            // with the type in its low four bits and flags above.
            const uint8_t* p = &raw[size_t(h) * 16];
            const unsigned type = p[15] & 0x0F;
            if (type == 0 || type > 5)
                throw Error(ErrorCode::Corrupt, "CHD map is corrupt (hunk " + std::to_string(h) + " has type " +
                                                    std::to_string(type) + ")");
            MapEntry& e = map[h];
            e.offset = getBe64(p);
            e.crc = getBe32(p + 8);
            // The low 16 bits come first, big-endian, then the high byte: 12 34 01 gives 0x011234.
            const uint32_t length = uint32_t(getBe16(p + 12)) | uint32_t(p[14]) << 16;
            // An uncompressed hunk (type 2) takes the hunk size whatever length the entry states,
            // because readHunk reads a whole hunk for it. Flag 0x10 makes readHunk skip the CRC
            // check.
            e.set(legacy[type], type == 2 ? header.hunkBytes : length, (p[15] & 0x10) ? MapEntry::NoCrc : 0);
        }
    }

    // Every stored hunk must lie inside the file; count the kinds for the statistics.
    for (uint32_t h = 0; h < map.size(); ++h) {
        const MapEntry& e = map[h];
        switch (e.storage()) {
        case HunkStorage::Codec0:
        case HunkStorage::Raw:
        default:
            // The default case takes in the codec kinds, whose storage value doubles as the index
            // into header.codecs and stats.codec.
            if (e.storage() == HunkStorage::Raw)
                stats.uncompressed++;
            else
                stats.codec[size_t(e.storage())]++;
            // Comparing the offset first keeps the subtraction from wrapping, and no sum of offset
            // and length is formed that could overflow.
            if (e.offset > fileSize || fileSize - e.offset < e.length())
                throw Error(ErrorCode::Truncated, "File is truncated");
            if (e.storage() != HunkStorage::Raw && header.codecs[size_t(e.storage())] == 0)
                throw Error(ErrorCode::Corrupt,
                            "CHD map is corrupt (hunk " + std::to_string(h) + " uses an empty codec slot)");
            break;
        case HunkStorage::Self:
            stats.self++;
            // For a copy, offset is a hunk number. Loops are not looked for here; the depth limit
            // in readHunk ends them.
            if (e.offset >= header.hunkCount)
                throw Error(ErrorCode::Corrupt,
                            "CHD map is corrupt (hunk " + std::to_string(h) + " copies a hunk that does not exist)");
            break;
        case HunkStorage::Parent:
            stats.parent++;
            // The parent is not open yet, so the position itself is checked later, in readParent.
            if (!header.hasParent())
                throw Error(ErrorCode::Corrupt, "CHD map is corrupt (parent reference without a parent)");
            break;
        case HunkStorage::Mini:
            stats.mini++;
            break;
        }
    }

    // Must come before the info block, which derives the unit size of v3/v4 files from these
    // entries.
    metadata = MetadataChain::read(file, header.metaOffset);

    info.version = header.version;
    info.logicalBytes = header.logicalBytes;
    info.hunkBytes = header.hunkBytes;
    info.hunkCount = header.hunkCount;
    info.unitBytes = header.unitBytes;
    if (header.version < 5) {
        // v3/v4 have no unit field: hard disks use their sector size, CDs their frame.
        info.unitBytes = header.hunkBytes;
        for (const MetadataEntry& m : metadata) {
            if (m.tag == makeFourcc("GDDD")) {
                const std::string text = m.text();
                const size_t at = text.find("BPS:");
                if (at != std::string::npos) {
                    // "BPS:512" gives 512. A value of 0, which strtoul also returns when no digits
                    // follow, or one larger than a hunk leaves the hunk size in place.
                    const unsigned long bps = std::strtoul(text.c_str() + at + 4, nullptr, 10);
                    if (bps > 0 && bps <= header.hunkBytes)
                        info.unitBytes = uint32_t(bps);
                }
                break;
            }
            if (m.tag == makeFourcc("CHCD") || m.tag == makeFourcc("CHTR") || m.tag == makeFourcc("CHT2") ||
                m.tag == makeFourcc("CHGT") || m.tag == makeFourcc("CHGD")) {
                info.unitBytes = 2448;
                break;
            }
        }
        // Keeps the header's copy equal to the one reported in info.
        header.unitBytes = info.unitBytes;
    }
    // Rounds up, so a partial last unit counts: 10000 bytes in units of 2448 make 5.
    info.unitCount = (header.logicalBytes + info.unitBytes - 1) / info.unitBytes;
    info.codecs = header.codecs;
    info.compressed = header.version == 5 ? header.codecs[0] != 0 : header.compression != 0;
    info.rawSha1 = header.rawSha1;
    info.sha1 = header.sha1;
    info.parentSha1 = header.parentSha1;
    info.hasParent = header.hasParent();
    info.fileSize = fileSize;
}

// The unit of position depends on the caller: scale is the unit size for v5 and the hunk size for
// v3/v4 and uncompressed children. Fails with NeedsParent when no parent was set.
void ChdReader::Impl::readParent(uint32_t hunk, uint64_t position, uint32_t scale, std::span<uint8_t> out) const {
    checkParent();
    const uint64_t end = parent->info().logicalBytes;
    // The division comes first so that position * scale cannot overflow in the second test. With
    // 10000 parent bytes and scale 2448, position 3 starts at 7344 and leaves 2656 bytes to read.
    if (position > end / scale || end - position * scale < out.size())
        throw hunkCorrupt(hunk, "parent reference out of range");
    const uint64_t start = position * scale;
    try {
        parent->readBytes(start, out);
    } catch (const Error& error) {
        // Only damage is reworded, to name this file's hunk and the parent's file. Other errors,
        // such as a grandparent that is missing, pass unchanged so callers still see their code.
        if (error.code() != ErrorCode::HunkCorrupt)
            throw;
        throw hunkCorrupt(hunk,
                          "its data in the parent CHD " + parent->path().filename().string() + ": " + error.message());
    }
}

// Follows copies as readHunk does but decodes nothing. A bad hunk number or a chain beyond the
// depth limit yields false instead of an error.
bool ChdReader::Impl::inParent(uint32_t hunk, int depth) const {
    if (!header.hasParent() || hunk >= header.hunkCount || depth > MaxReferenceDepth)
        return false;
    if (!rawMap.empty())
        return rawMap[hunk] == 0;
    const MapEntry& e = map[hunk];
    if (e.storage() == HunkStorage::Self)
        return inParent(uint32_t(e.offset), depth + 1);
    return e.storage() == HunkStorage::Parent;
}

void ChdReader::Impl::checkParent() const {
    if (!parent)
        throw Error(ErrorCode::NeedsParent, "Needs its parent CHD (SHA-1 " + toHex(info.parentSha1) + ")");
}

// Gives each read a context of its own, so threads share no codec or payload buffer. A read that
// throws does not reach release, and its context is then destroyed instead of going back to the
// pool.
std::unique_ptr<DecodeContext> ChdReader::Impl::acquire() const {
    std::lock_guard lock(poolMutex);
    if (pool.empty())
        return std::make_unique<DecodeContext>();
    auto ctx = std::move(pool.back());
    pool.pop_back();
    return ctx;
}

void ChdReader::Impl::release(std::unique_ptr<DecodeContext> ctx) const {
    std::lock_guard lock(poolMutex);
    // Caps what a burst of concurrent reads leaves behind; a context beyond 64 is freed here.
    if (pool.size() < 64)
        pool.push_back(std::move(ctx));
}

// Creates the codec the first time a context needs the slot and keeps it for later hunks. An
// unsupported codec is refused at that point, so metadata and hunks stored another way stay
// readable.
HunkCodec& ChdReader::Impl::codec(DecodeContext& ctx, unsigned slot) const {
    if (!ctx.codecs[slot]) {
        const uint32_t tag = header.codecs[slot];
        if (tag == fourcc::AvHuff)
            throw Error(ErrorCode::Unsupported, "Laserdisc A/V CHDs (codec avhu) are not supported");
        ctx.codecs[slot] = HunkCodec::create(tag, header.hunkBytes);
    }
    return *ctx.codecs[slot];
}

// Fills out with one whole hunk, so out must be hunkBytes long. depth counts the copies followed
// so far; outside callers pass 0.
void ChdReader::Impl::readHunk(uint32_t hunk, std::span<uint8_t> out, DecodeContext& ctx, int depth) const {
    if (hunk >= header.hunkCount)
        throw Error(ErrorCode::InvalidArgument, "Hunk " + std::to_string(hunk) + " does not exist");
    // Depths 0 to 16 are allowed, so a hunk that copies itself fails on the 17th step instead of
    // recursing without end.
    if (depth > MaxReferenceDepth)
        throw hunkCorrupt(hunk, "endless copy references");
    const uint32_t hunkBytes = header.hunkBytes;
    // The raw map stores no CRCs, so this branch returns without a check of its own.
    if (!rawMap.empty()) {
        const uint32_t v = rawMap[hunk];
        if (v != 0)
            file.readAt(uint64_t(v) * hunkBytes, out);
        else if (header.hasParent())
            readParent(hunk, hunk, hunkBytes, out);
        else
            std::memset(out.data(), 0, out.size());
        return;
    }

    const MapEntry& e = map[hunk];
    const bool v5 = header.version == 5;
    switch (e.storage()) {
    case HunkStorage::Self:
        // Returns past the CRC check below because the nested call has already applied the check
        // of the hunk copied from.
        readHunk(uint32_t(e.offset), out, ctx, depth + 1);
        return;
    case HunkStorage::Parent:
        // v3/v4 name a parent hunk, which has this file's hunk size.
        readParent(hunk, e.offset, v5 ? header.unitBytes : hunkBytes, out);
        return;
    case HunkStorage::Mini: {
        uint8_t pattern[8];
        // The offset field holds eight data bytes, not a position. Big-endian order restores them
        // as they stood in the file, so 0x0102030405060708 fills the hunk with 01 02 ... 08 01 02
        // and so on.
        putBe64(pattern, e.offset);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = pattern[i % 8];
        break;
    }
    case HunkStorage::Raw:
        file.readAt(e.offset, out);
        break;
    default: {
        // The buffer belongs to the context and keeps its capacity from hunk to hunk.
        ctx.payload.resize(e.length());
        file.readAt(e.offset, ctx.payload);
        try {
            codec(ctx, unsigned(e.storage())).decode(ctx.payload, out);
        } catch (const Error& err) {
            // The codec does not know which hunk it was given, so the number is added here.
            if (err.code() != ErrorCode::HunkCorrupt)
                throw;
            throw hunkCorrupt(hunk, err.message());
        }
        break;
    }
    }
    // The CRC covers the decoded bytes: 16 bits in v5, 32 bits in v3/v4.
    if (v5) {
        if (crc16(out.data(), out.size()) != e.crc)
            throw hunkCorrupt(hunk, "CRC mismatch");
    } else if (!(e.flags() & MapEntry::NoCrc)) {
        if (uint32_t(crc32(crc32(0, nullptr, 0), out.data(), uInt(out.size()))) != e.crc)
            throw hunkCorrupt(hunk, "CRC mismatch");
    }
}

// Walks the range hunk by hunk with one context. With 4096-byte hunks, 5000 bytes from offset 4000
// take 96 bytes of hunk 0, all of hunk 1 and 808 bytes of hunk 2. If a hunk fails, the part of out
// before it is already filled.
void ChdReader::Impl::readBytes(uint64_t offset, std::span<uint8_t> out) const {
    if (offset > header.logicalBytes || header.logicalBytes - offset < out.size())
        throw Error(ErrorCode::InvalidArgument, "Read past the end of the CHD data");
    auto ctx = acquire();
    std::vector<uint8_t> buffer;
    size_t done = 0;
    while (done < out.size()) {
        const uint64_t pos = offset + done;
        const uint32_t hunk = uint32_t(pos / header.hunkBytes);
        const size_t within = size_t(pos % header.hunkBytes);
        const size_t n = std::min<size_t>(out.size() - done, header.hunkBytes - within);
        // A whole hunk decodes straight into out. A partial one needs the buffer, since readHunk
        // cannot produce less than a hunk.
        if (within == 0 && n == header.hunkBytes) {
            readHunk(hunk, out.subspan(done, n), *ctx, 0);
        } else {
            buffer.resize(header.hunkBytes);
            readHunk(hunk, buffer, *ctx, 0);
            std::memcpy(out.data() + done, buffer.data() + within, n);
        }
        done += n;
    }
    release(std::move(ctx));
}

// A parent path is ignored when the header names no parent. The parent is opened without a parent
// of its own, so longer chains have to be built with setParent.
ChdReader::ChdReader(const std::filesystem::path& path, const std::filesystem::path& parentPath)
    : _impl(std::make_unique<Impl>(path)) {
    if (!parentPath.empty() && _impl->info.hasParent)
        setParent(std::make_shared<ChdReader>(parentPath));
}

void ChdReader::setParent(std::shared_ptr<const ChdReader> parent) {
    const ChdInfo& info = _impl->info;
    // The parent is dereferenced at once and must not be null.
    if (parent->info().sha1 != info.parentSha1)
        throw Error(ErrorCode::ParentMismatch,
                    parent->path().filename().string() + " is not its parent CHD (it has SHA-1 " +
                        toHex(parent->info().sha1) + ", this CHD needs " + toHex(info.parentSha1) + ")");
    // v3/v4 entries name a parent hunk by number, which gives the right position only if both
    // files use the same hunk size. v5 entries count units instead.
    if (parent->info().hunkBytes != info.hunkBytes && info.version < 5)
        throw Error(ErrorCode::ParentMismatch,
                    "The parent CHD " + parent->path().filename().string() + " has a different hunk size");
    _impl->parent = std::move(parent);
}

const std::shared_ptr<const ChdReader>& ChdReader::parent() const {
    return _impl->parent;
}

const std::filesystem::path& ChdReader::path() const {
    return _impl->path;
}

bool ChdReader::hunkInParent(uint32_t hunk) const {
    return _impl->inParent(hunk, 0);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
ChdReader::~ChdReader() = default;

const ChdInfo& ChdReader::info() const {
    return _impl->info;
}
const std::vector<MetadataEntry>& ChdReader::metadata() const {
    return _impl->metadata;
}
const MapStatistics& ChdReader::mapStatistics() const {
    return _impl->stats;
}
bool ChdReader::needsParent() const {
    return _impl->info.hasParent && !_impl->parent;
}

const MetadataEntry* ChdReader::findMetadata(uint32_t tag, uint32_t index) const {
    for (const MetadataEntry& m : _impl->metadata) {
        if (tag != 0 && m.tag != tag)
            continue;
        // The countdown moves only on entries that passed the tag test: index 1 skips the first
        // match and returns the second. The pointer leads into the reader's own list and lives as
        // long as the reader.
        if (index-- == 0)
            return &m;
    }
    return nullptr;
}

void ChdReader::readHunk(uint32_t hunk, std::span<uint8_t> out) const {
    // The last hunk also needs a full-size buffer, even when the logical data ends inside it.
    if (out.size() != _impl->header.hunkBytes)
        throw Error(ErrorCode::InvalidArgument, "Hunk buffer has the wrong size");
    auto ctx = _impl->acquire();
    _impl->readHunk(hunk, out, *ctx, 0);
    _impl->release(std::move(ctx));
}

void ChdReader::readBytes(uint64_t offset, std::span<uint8_t> out) const {
    _impl->readBytes(offset, out);
}

} // namespace tessaly
