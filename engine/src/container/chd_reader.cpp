#include "container/chd_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <zlib.h>

#include "codecs/fourcc.h"
#include "codecs/hunk_codec.h"
#include "container/chd_header.h"
#include "container/compressed_map.h"
#include "container/map_entry.h"
#include "container/metadata_chain.h"
#include "util/byte_order.h"
#include "util/crc16.h"
#include "util/error.h"
#include "util/file_reader.h"
#include "util/ordered_delivery.h"
#include "util/ordered_pipeline.h"
#include "util/sha1_hasher.h"

#include "tessaly_ffi.h"

namespace tessaly {

namespace {

// Self references may chain in hostile files; real ones are one step.
constexpr int MaxReferenceDepth = 16;
// Memory for hunks in flight in readOrdered, and the bytes of hunks one worker decodes per job.
constexpr uint64_t OrderedWindowBytes = 32u << 20;
constexpr uint64_t OrderedBatchBytes = 128u << 10;

Error hunkCorrupt(uint32_t hunk, const std::string& why) {
    return Error(ErrorCode::HunkCorrupt, "Hunk " + std::to_string(hunk) + " is corrupt (" + why + ")");
}

// Codec instances and a payload buffer for one decoding thread.
struct DecodeContext {
    std::array<std::unique_ptr<HunkCodec>, 4> codecs;
    std::vector<uint8_t> payload;
};

} // namespace

class ChdReader::Impl {
public:
    Impl(const std::filesystem::path& path, const std::filesystem::path& parentPath);

    void readHunk(uint32_t hunk, std::span<uint8_t> out, DecodeContext& ctx, int depth) const;
    void readBytes(uint64_t offset, std::span<uint8_t> out) const;
    HunkCodec& codec(DecodeContext& ctx, unsigned slot) const;
    void checkParent() const;

    // v4 and v5 seal the checksummed metadata into the overall SHA-1; v3 and the reference tool's uncompressed
    // files (both SHA-1s zero) do not.
    bool sealed() const { return header.version >= 4 && !isZero(header.sha1); }

    std::unique_ptr<DecodeContext> acquire() const;
    void release(std::unique_ptr<DecodeContext> ctx) const;

    FileReader file;
    ChdHeader header;
    ChdInfo info;
    std::vector<MetadataEntry> metadata;
    std::vector<MapEntry> map;    // compressed v5, v3, v4
    std::vector<uint32_t> rawMap; // uncompressed v5
    MapStatistics stats;
    std::unique_ptr<ChdReader> parent;

    mutable std::mutex poolMutex;
    mutable std::vector<std::unique_ptr<DecodeContext>> pool;
};

ChdReader::Impl::Impl(const std::filesystem::path& path, const std::filesystem::path& parentPath) : file(path) {
    uint8_t head[ChdHeader::V5Bytes] = {};
    const size_t headSize = size_t(std::min<uint64_t>(file.size(), sizeof head));
    file.readAt(0, {head, headSize});
    header = ChdHeader::parse(head, headSize, file.size());

    const uint64_t fileSize = file.size();
    if (header.version == 5 && header.codecs[0] == 0) {
        // Uncompressed: raw 4-byte entries, hunk-aligned payloads.
        if (header.mapOffset > fileSize || (fileSize - header.mapOffset) / 4 < header.hunkCount)
            throw Error(ErrorCode::Truncated, "File is truncated");
        std::vector<uint8_t> raw(size_t(header.hunkCount) * 4);
        file.readAt(header.mapOffset, raw);
        rawMap.resize(header.hunkCount);
        for (uint32_t h = 0; h < header.hunkCount; ++h) {
            rawMap[h] = getBe32(&raw[size_t(h) * 4]);
            if (rawMap[h] == 0) {
                (header.hasParent() ? stats.parent : stats.unstored)++;
            } else {
                stats.uncompressed++;
                if ((uint64_t(rawMap[h]) + 1) * header.hunkBytes > fileSize)
                    throw Error(ErrorCode::Truncated, "File is truncated");
            }
        }
    } else if (header.version == 5) {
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
            const uint8_t* p = &raw[size_t(h) * 16];
            const unsigned type = p[15] & 0x0F;
            if (type == 0 || type > 5)
                throw Error(ErrorCode::Corrupt, "CHD map is corrupt (hunk " + std::to_string(h) + " has type " +
                                                    std::to_string(type) + ")");
            MapEntry& e = map[h];
            e.offset = getBe64(p);
            e.crc = getBe32(p + 8);
            const uint32_t length = uint32_t(getBe16(p + 12)) | uint32_t(p[14]) << 16;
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
            if (e.storage() == HunkStorage::Raw)
                stats.uncompressed++;
            else
                stats.codec[size_t(e.storage())]++;
            if (e.offset > fileSize || fileSize - e.offset < e.length())
                throw Error(ErrorCode::Truncated, "File is truncated");
            if (e.storage() != HunkStorage::Raw && header.codecs[size_t(e.storage())] == 0)
                throw Error(ErrorCode::Corrupt,
                            "CHD map is corrupt (hunk " + std::to_string(h) + " uses an empty codec slot)");
            break;
        case HunkStorage::Self:
            stats.self++;
            if (e.offset >= header.hunkCount)
                throw Error(ErrorCode::Corrupt,
                            "CHD map is corrupt (hunk " + std::to_string(h) + " copies a hunk that does not exist)");
            break;
        case HunkStorage::Parent:
            stats.parent++;
            if (!header.hasParent())
                throw Error(ErrorCode::Corrupt, "CHD map is corrupt (parent reference without a parent)");
            break;
        case HunkStorage::Mini:
            stats.mini++;
            break;
        }
    }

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
        header.unitBytes = info.unitBytes;
    }
    info.unitCount = (header.logicalBytes + info.unitBytes - 1) / info.unitBytes;
    info.codecs = header.codecs;
    info.compressed = header.version == 5 ? header.codecs[0] != 0 : header.compression != 0;
    info.rawSha1 = header.rawSha1;
    info.sha1 = header.sha1;
    info.parentSha1 = header.parentSha1;
    info.hasParent = header.hasParent();
    info.fileSize = fileSize;

    if (!parentPath.empty() && info.hasParent) {
        parent = std::make_unique<ChdReader>(parentPath);
        if (parent->info().sha1 != info.parentSha1)
            throw Error(ErrorCode::ParentMismatch, "The parent CHD does not match (it has SHA-1 " +
                                                       toHex(parent->info().sha1) + ", this CHD needs " +
                                                       toHex(info.parentSha1) + ")");
        if (parent->info().hunkBytes != info.hunkBytes && header.version < 5)
            throw Error(ErrorCode::ParentMismatch, "The parent CHD has a different hunk size");
    }
}

void ChdReader::Impl::checkParent() const {
    if (!parent)
        throw Error(ErrorCode::NeedsParent, "Needs its parent CHD (SHA-1 " + toHex(info.parentSha1) + ")");
}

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
    if (pool.size() < 64)
        pool.push_back(std::move(ctx));
}

HunkCodec& ChdReader::Impl::codec(DecodeContext& ctx, unsigned slot) const {
    if (!ctx.codecs[slot]) {
        const uint32_t tag = header.codecs[slot];
        if (tag == fourcc::AvHuff)
            throw Error(ErrorCode::Unsupported, "Laserdisc A/V CHDs (codec avhu) are not supported");
        ctx.codecs[slot] = HunkCodec::create(tag, header.hunkBytes);
    }
    return *ctx.codecs[slot];
}

void ChdReader::Impl::readHunk(uint32_t hunk, std::span<uint8_t> out, DecodeContext& ctx, int depth) const {
    if (hunk >= header.hunkCount)
        throw Error(ErrorCode::InvalidArgument, "Hunk " + std::to_string(hunk) + " does not exist");
    if (depth > MaxReferenceDepth)
        throw hunkCorrupt(hunk, "endless copy references");
    const uint32_t hunkBytes = header.hunkBytes;
    if (!rawMap.empty()) {
        const uint32_t v = rawMap[hunk];
        if (v != 0)
            file.readAt(uint64_t(v) * hunkBytes, out);
        else if (header.hasParent()) {
            checkParent();
            parent->readBytes(uint64_t(hunk) * hunkBytes, out);
        } else
            std::memset(out.data(), 0, out.size());
        return;
    }

    const MapEntry& e = map[hunk];
    const bool v5 = header.version == 5;
    switch (e.storage()) {
    case HunkStorage::Self:
        readHunk(uint32_t(e.offset), out, ctx, depth + 1);
        return;
    case HunkStorage::Parent:
        checkParent();
        if (v5) {
            const uint64_t start = e.offset * header.unitBytes;
            if (start > parent->info().logicalBytes || parent->info().logicalBytes - start < out.size())
                throw hunkCorrupt(hunk, "parent reference out of range");
            parent->readBytes(start, out);
        } else {
            if (e.offset >= parent->info().hunkCount)
                throw hunkCorrupt(hunk, "parent reference out of range");
            parent->readHunk(uint32_t(e.offset), out);
        }
        return;
    case HunkStorage::Mini: {
        uint8_t pattern[8];
        putBe64(pattern, e.offset);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = pattern[i % 8];
        break;
    }
    case HunkStorage::Raw:
        file.readAt(e.offset, out);
        break;
    default: {
        ctx.payload.resize(e.length());
        file.readAt(e.offset, ctx.payload);
        try {
            codec(ctx, unsigned(e.storage())).decode(ctx.payload, out);
        } catch (const Error& err) {
            if (err.code() != ErrorCode::HunkCorrupt)
                throw;
            throw hunkCorrupt(hunk, err.message());
        }
        break;
    }
    }
    if (v5) {
        if (crc16(out.data(), out.size()) != e.crc)
            throw hunkCorrupt(hunk, "CRC mismatch");
    } else if (!(e.flags() & MapEntry::NoCrc)) {
        if (uint32_t(crc32(crc32(0, nullptr, 0), out.data(), uInt(out.size()))) != e.crc)
            throw hunkCorrupt(hunk, "CRC mismatch");
    }
}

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

ChdReader::ChdReader(const std::filesystem::path& path, const std::filesystem::path& parentPath)
    : _impl(std::make_unique<Impl>(path, parentPath)) {}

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
        if (index-- == 0)
            return &m;
    }
    return nullptr;
}

void ChdReader::readHunk(uint32_t hunk, std::span<uint8_t> out) const {
    if (out.size() != _impl->header.hunkBytes)
        throw Error(ErrorCode::InvalidArgument, "Hunk buffer has the wrong size");
    auto ctx = _impl->acquire();
    _impl->readHunk(hunk, out, *ctx, 0);
    _impl->release(std::move(ctx));
}

void ChdReader::readBytes(uint64_t offset, std::span<uint8_t> out) const {
    _impl->readBytes(offset, out);
}

void ChdReader::readOrdered(uint32_t first, uint32_t last, const HunkSink& sink, JobControl& job,
                            unsigned threads) const {
    _readOrdered(
        first, last, [&sink](uint32_t hunk, std::span<const uint8_t> data, bool) { sink(hunk, data); }, job, threads,
        false);
}

void ChdReader::_readOrdered(uint32_t first, uint32_t last, const CheckedSink& sink, JobControl& job, unsigned threads,
                             bool goOn) const {
    const Impl& d = *_impl;
    last = std::min(last, d.header.hunkCount);
    if (first >= last)
        return;
    if (needsParent() && (d.stats.parent > 0 || !d.rawMap.empty()))
        d.checkParent();
    const uint32_t hunkBytes = d.header.hunkBytes;
    if (threads == 0)
        threads = OrderedPipeline::coreCount();
    // Each thread holds a hunk in flight and about as much again in decoder state: with huge hunks, fewer
    // threads keep the memory near the window's.
    threads = std::clamp<unsigned>(unsigned(OrderedWindowBytes / (2 * uint64_t(hunkBytes))), 1, threads);
    // Small hunks travel in batches: one hand-over per batch keeps thread wake-ups rare.
    const uint64_t batch = std::max<uint64_t>(1, OrderedBatchBytes / hunkBytes);
    const unsigned perThread = unsigned(std::clamp<uint64_t>(OrderedWindowBytes / (batch * hunkBytes * threads), 1, 2));
    const OrderedDelivery delivery(threads, threads * perThread);
    std::vector<std::unique_ptr<DecodeContext>> contexts(threads);
    for (auto& c : contexts)
        c = std::make_unique<DecodeContext>();
    std::vector<std::vector<uint8_t>> slots(delivery.window(), std::vector<uint8_t>(batch * hunkBytes));
    // Per slot, whether each of its hunks passed its checks.
    std::vector<std::vector<uint8_t>> intact(delivery.window(), std::vector<uint8_t>(batch, 1));

    const uint64_t count = last - first;
    const uint64_t total =
        std::min<uint64_t>(uint64_t(last) * hunkBytes, d.header.logicalBytes) - uint64_t(first) * hunkBytes;
    const auto bytesBefore = [&](uint64_t hunk) {
        return std::min<uint64_t>(uint64_t(first + hunk) * hunkBytes, d.header.logicalBytes) -
               uint64_t(first) * hunkBytes;
    };
    job.progress(0, total);
    delivery.run(
        (count + batch - 1) / batch,
        [&](uint64_t seq, unsigned worker) {
            uint8_t* buffer = slots[seq % slots.size()].data();
            uint8_t* passed = intact[seq % slots.size()].data();
            for (uint64_t i = seq * batch; i < std::min(count, (seq + 1) * batch); ++i) {
                const std::span<uint8_t> out{buffer + (i - seq * batch) * hunkBytes, hunkBytes};
                passed[i - seq * batch] = 1;
                try {
                    d.readHunk(uint32_t(first + i), out, *contexts[worker], 0);
                } catch (const Error& error) {
                    if (!goOn || error.code() != ErrorCode::HunkCorrupt)
                        throw;
                    passed[i - seq * batch] = 0;
                    std::memset(out.data(), 0, out.size());
                }
            }
        },
        [&](uint64_t seq) {
            const uint8_t* buffer = slots[seq % slots.size()].data();
            const uint8_t* passed = intact[seq % slots.size()].data();
            for (uint64_t i = seq * batch; i < std::min(count, (seq + 1) * batch); ++i) {
                const uint64_t start = (first + i) * uint64_t(hunkBytes);
                const size_t n = size_t(std::min<uint64_t>(hunkBytes, d.header.logicalBytes - start));
                sink(uint32_t(first + i), {buffer + (i - seq * batch) * hunkBytes, n}, passed[i - seq * batch] != 0);
            }
        },
        job, [&](uint64_t delivered) { job.progress(bytesBefore(std::min(count, delivered * batch)), total); });
}

void ChdReader::readAllVerified(const HunkSink& sink, JobControl& job, unsigned threads) const {
    Sha1Hasher sha1;
    readOrdered(
        0, _impl->header.hunkCount,
        [&](uint32_t hunk, std::span<const uint8_t> data) {
            sha1.update(data.data(), data.size());
            sink(hunk, data);
        },
        job, threads);
    verify(sha1.finish());
}

ChdReader::CheckedRead ChdReader::readAllChecked(const CheckedSink& sink, JobControl& job, unsigned threads) const {
    Sha1Hasher sha1;
    CheckedRead result;
    _readOrdered(
        0, _impl->header.hunkCount,
        [&](uint32_t hunk, std::span<const uint8_t> data, bool intact) {
            sha1.update(data.data(), data.size());
            if (!intact)
                ++result.failedHunks;
            sink(hunk, data, intact);
        },
        job, threads, true);
    const Sha1Digest digest = sha1.finish();
    result.sha1Matches = isZero(_impl->info.rawSha1) || digest == _impl->info.rawSha1;
    if (result.failedHunks == 0 && result.sha1Matches)
        verify(digest);
    return result;
}

void ChdReader::verify(const Sha1Digest& dataSha1) const {
    if (!isZero(_impl->info.rawSha1) && dataSha1 != _impl->info.rawSha1)
        throw Error(ErrorCode::Sha1Mismatch, "The data does not match its SHA-1 (the CHD is damaged)");
    // The data is right; what the overall SHA-1 still covers is the metadata the track list came from.
    if (_impl->sealed() && MetadataChain::overallSha1(dataSha1, _impl->metadata) != _impl->info.sha1)
        throw Error(ErrorCode::Corrupt, "The metadata is damaged (it does not match the CHD's SHA-1)");
}

bool ChdReader::metadataMatchesSha1() const {
    return !_impl->sealed() || MetadataChain::overallSha1(_impl->info.rawSha1, _impl->metadata) == _impl->info.sha1;
}

} // namespace tessaly
