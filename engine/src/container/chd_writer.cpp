/*
 * Writes a CHD v5 file from hunks given in order. The calling thread copies each hunk into a ring
 * of slots, workers look it up in the parent or compress it, and writeNext, again on the calling
 * thread, writes the results in sequence. File writes, deduplication, the map and the statistics
 * therefore stay on one thread. Metadata must be added before the first hunk, then exactly the
 * announced amount of data, then finish once. The header is written twice: first to hold its
 * place, and at the end with the hashes and offsets.
 */
#include "container/chd_writer.h"
#include "container/chd_writer_impl.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <xxhash.h>

#include "codecs/fourcc.h"
#include "codecs/hunk_codec.h"
#include "container/chd_header.h"
#include "container/chd_reader.h"
#include "container/compressed_map.h"
#include "container/hunk_dedupe_index.h"
#include "container/map_entry.h"
#include "container/metadata_chain.h"
#include "container/parent_hunk_index.h"
#include "util/byte_order.h"
#include "util/crc16.h"
#include "util/error.h"
#include "util/file_writer.h"
#include "util/ordered_pipeline.h"
#include "util/sha1_hasher.h"

#include "tessaly_ffi.h"

namespace tessaly {

namespace {

constexpr unsigned JobsPerThread = 3;

bool allZero(std::span<const uint8_t> data) {
    return std::all_of(data.begin(), data.end(), [](uint8_t b) { return b == 0; });
}

Error invalid(const std::string& why) {
    return Error(ErrorCode::InvalidArgument, why);
}

// Checks the options before the file is created; returns the file.
template <typename File> const File& validated(const File& file, const ChdWriterOptions& options) {
    // Runs in the constructor's initializer list around the file argument, so a throw here comes
    // before _file is built.
    if (options.codecs.size() > 4)
        throw invalid("At most four codecs can be used");
    if (options.unitBytes == 0 || options.hunkBytes == 0 || options.hunkBytes % options.unitBytes != 0)
        throw invalid("The hunk size must be a multiple of the unit size");
    if (options.hunkBytes > ChdWriter::MaxHunkBytes)
        throw invalid("The hunk size must be at most 1 MiB");
    // The hunk count has to fit the header's 32-bit field.
    if ((options.logicalBytes + options.hunkBytes - 1) / options.hunkBytes > UINT32_MAX)
        throw invalid("The image is too large for this hunk size");
    for (uint32_t c : options.codecs) {
        if (c == 0)
            throw invalid("Empty codec in the list");
        // The codec is dropped at once; creating it makes a tag or hunk size it rejects fail now
        // and not in start, when the file already exists.
        HunkCodec::create(c, options.hunkBytes, options.codecOptions);
    }
    // References into the parent count units, and the reader scales them by the child's unit size.
    if (options.parent && options.parent->parent()->info().unitBytes != options.unitBytes)
        throw invalid("A child CHD must have its parent's unit size (" +
                      std::to_string(options.parent->parent()->info().unitBytes) + " bytes)");
    return file;
}

} // namespace

// File is a path or an open descriptor.
template <typename File>
ChdWriter::Impl::Impl(const File& file, const ChdWriterOptions& options, JobControl& job)
    : _opt(options), _job(job), _file(validated(file, options)), _compressed(!options.codecs.empty()) {
    _header.version = 5;
    for (size_t i = 0; i < _opt.codecs.size(); ++i)
        _header.codecs[i] = _opt.codecs[i];
    _header.logicalBytes = _opt.logicalBytes;
    _header.hunkBytes = _opt.hunkBytes;
    _header.unitBytes = _opt.unitBytes;
    _header.hunkCount = uint32_t((_opt.logicalBytes + _opt.hunkBytes - 1) / _opt.hunkBytes);
    if (_opt.parent) {
        const ChdInfo& parent = _opt.parent->parent()->info();
        _header.parentSha1 = parent.sha1;
        // An unstored entry in an uncompressed child means the same hunk number in the parent,
        // which fits only if the hunk sizes agree. Otherwise _parent stays unset and every hunk is
        // stored.
        if (_compressed || parent.hunkBytes == _opt.hunkBytes)
            _parent = _opt.parent;
    }
    const auto head = _header.serializeV5();
    _file.append(head);
    if (!_compressed) {
        // The raw map sits right after the header; it is patched at the end.
        _header.mapOffset = _file.position();
        _file.appendZeros(uint64_t(_header.hunkCount) * 4);
        _rawMap.assign(_header.hunkCount, 0);
    } else {
        // The compressed map follows the hunks, as its size is known only once they are all
        // placed.
        _map.resize(_header.hunkCount);
    }
}

// Each worker and the calling thread get a set of their own, so no codec instance is used by two
// threads.
CodecSet ChdWriter::Impl::makeCodecs() const {
    CodecSet set;
    for (size_t i = 0; i < _opt.codecs.size(); ++i)
        set[i] = HunkCodec::create(_opt.codecs[i], _opt.hunkBytes, _opt.codecOptions);
    return set;
}

// Runs once, on the first append or in finish, and fixes the metadata from then on.
void ChdWriter::Impl::start() {
    if (_started)
        return;
    _started = true;
    // Metadata goes before the hunks, chained in the order it was added.
    uint64_t offset = _file.position();
    _header.metaOffset = _metadata.empty() ? 0 : offset;
    for (size_t i = 0; i < _metadata.size(); ++i) {
        const MetadataEntry& m = _metadata[i];
        // The chain needs the next entry's position before that entry is written, so it is
        // computed from the sizes; 0 ends the chain.
        const uint64_t next = i + 1 < _metadata.size() ? offset + MetadataChain::EntryHeaderBytes + m.data.size() : 0;
        uint8_t head[MetadataChain::EntryHeaderBytes];
        MetadataChain::writeEntryHeader(head, m.tag, m.flags, uint32_t(m.data.size()), next);
        _file.append(head);
        _file.append(m.data);
        offset = _file.position();
    }

    unsigned threads = _opt.threads ? _opt.threads : OrderedPipeline::coreCount();
    _workerCodecs.resize(threads);
    _workerScratch.resize(threads);
    if (_compressed)
        for (auto& set : _workerCodecs)
            set = makeCodecs();
    // The job refers to _slots, which can be sized only after the pipeline reports its window.
    // That is in order because nothing is submitted until start has returned.
    _pipeline = std::make_unique<OrderedPipeline>(threads, JobsPerThread, [this](uint64_t seq, unsigned worker) {
        HunkSlot& slot = _slots[seq % _slots.size()];
        compress(slot, _workerCodecs[worker], uint32_t(seq), _workerScratch[worker]);
    });
    if (_pipeline->threads() < threads)
        _job.log(TESSALY_LOG_WARNING, "Compressing on " + std::to_string(_pipeline->threads()) + " of " +
                                          std::to_string(threads) + " threads: the system would not start more");
    _slots.resize(_pipeline->window());
    for (auto& s : _slots)
        s.data.resize(_opt.hunkBytes);
    // For the calling thread, which reads stored hunks back and compresses those whose match by
    // hash proved wrong.
    _localCodecs = makeCodecs();
    _job.progress(0, _opt.logicalBytes);
}

// Leaves its result in the slot: a parent unit, or the CRC and the smallest payload, with codec -1
// meaning store it raw. Workers run this at the same time on different slots, so the parent index
// and codecFilter must cope with concurrent calls.
void ChdWriter::Impl::compress(HunkSlot& slot, CodecSet& codecs, uint32_t hunk, std::vector<uint8_t>& scratch) const {
    slot.codec = -1;
    slot.parentUnit = -1;
    if (_parent) {
        // The hunk's own position in units: hunk 3 with 8 units per hunk is at 24. An uncompressed
        // child can record a match at this place only, as store keeps no unit number for it.
        const uint64_t place = uint64_t(hunk) * (_opt.hunkBytes / _opt.unitBytes);
        if (const auto unit = _parent->find(slot.data, place, !_compressed)) {
            slot.parentUnit = int64_t(*unit);
            return;
        }
    }
    // A hunk with a candidate is left alone, even without a CRC, until writeNext has compared the
    // bytes.
    if (!_compressed || slot.selfCandidate >= 0)
        return;
    slot.crc = crc16(slot.data.data(), slot.data.size());
    uint32_t mask = slot.mask;
    if (_opt.codecFilter)
        mask &= _opt.codecFilter(hunk, slot.data);
    // Each trial only has to beat the best so far, and gives up as soon as it cannot.
    size_t best = _opt.hunkBytes;
    // Starting from the hunk size, a payload must be strictly smaller to win. For a 4096-byte
    // hunk, results of 3000, 3000 and 2900 pick the first and then the third; if none is below
    // 4096 the hunk stays raw.
    for (size_t i = 0; i < _opt.codecs.size(); ++i) {
        if (!(mask & (1u << i)))
            continue;
        bool ok = false;
        try {
            ok = codecs[i]->encode(slot.data, scratch, best);
        } catch (const Error&) {
            ok = false; // a codec that cannot take this hunk simply loses
        }
        if (ok && scratch.size() < best) {
            best = scratch.size();
            // The swap keeps the winner without a copy and gives the previous buffer to the next
            // trial.
            slot.payload.swap(scratch);
            slot.codec = int(i);
        }
    }
}

// Takes the next hunk and returns before it is written, so an error from compressing or writing it
// can surface in a later append or in finish.
void ChdWriter::Impl::append(std::span<const uint8_t> data, uint32_t mask) {
    if (_finished)
        throw invalid("The CHD is already finished");
    if (_submitted >= _header.hunkCount)
        throw invalid("More data than the announced size");
    const uint64_t remaining = _opt.logicalBytes - _submitted * _opt.hunkBytes;
    // The last hunk may come short or already padded. For 10000 bytes in 4096-byte hunks, the
    // third may have 1808 or 4096 bytes, and only 1808 count.
    const size_t logical = size_t(std::min<uint64_t>(remaining, _opt.hunkBytes));
    if (data.size() != logical && data.size() != _opt.hunkBytes)
        throw invalid("A hunk of " + std::to_string(data.size()) + " bytes where " + std::to_string(logical) +
                      " were expected");
    start();
    if (_job.cancelled())
        throw Error(ErrorCode::Cancelled, "Cancelled");
    // When the ring is full the oldest hunk must be written, waiting if need be, before its slot
    // is overwritten. Beyond that, finished hunks are written as they become ready.
    while (_written < _submitted && (_submitted - _written >= _slots.size() || _pipeline->done(_written)))
        writeNext();

    HunkSlot& slot = _slots[_submitted % _slots.size()];
    std::memcpy(slot.data.data(), data.data(), data.size());
    // The slot still holds an older hunk, whose tail would otherwise end up in the padding.
    if (data.size() < slot.data.size())
        std::memset(slot.data.data() + data.size(), 0, slot.data.size() - data.size());
    // Hashes the logical bytes only, matching the reader, which clips the last hunk the same way.
    _rawSha1.update(data.data(), logical);
    slot.mask = mask;
    slot.selfCandidate = -1;
    // An equal hash only suggests a copy; writeNext compares the bytes. Candidates are looked up
    // in submission order, so one refers to an earlier hunk that is on file by the time this one
    // is written.
    if (_compressed && _opt.copyFromSelf)
        slot.selfCandidate =
            _dedupe.findOrInsert(XXH3_64bits(slot.data.data(), slot.data.size()), uint32_t(_submitted));
    // Must come last: a worker may pick up the slot as soon as it is submitted.
    _pipeline->submit(_submitted++);
}

// Reads back a hunk already written, for comparison. It must have data of its own, because any
// storage but Raw is used as a codec index. The reference is good until the next call.
const std::vector<uint8_t>& ChdWriter::Impl::storedHunk(uint32_t hunk) {
    // Runs of equal hunks share one target, which is then read and decoded once.
    if (_cachedHunk == int64_t(hunk))
        return _cached;
    const MapEntry& e = _map[hunk];
    _cached.resize(_opt.hunkBytes);
    if (e.storage() == HunkStorage::Raw) {
        _file.readAt(e.offset, _cached);
    } else {
        _localScratch.resize(e.length());
        _file.readAt(e.offset, _localScratch);
        _localCodecs[size_t(e.storage())]->decode(_localScratch, _cached);
    }
    _cachedHunk = hunk;
    return _cached;
}

void ChdWriter::Impl::writeNext() {
    const uint64_t seq = _written;
    // Waits for the worker to finish with this slot before anything in it is read.
    _pipeline->wait(seq, _job);
    HunkSlot& slot = _slots[seq % _slots.size()];
    const uint32_t hunk = uint32_t(seq);
    if (slot.parentUnit >= 0) {
        store(hunk, slot);
    } else if (slot.selfCandidate >= 0) {
        const uint32_t target = uint32_t(slot.selfCandidate);
        // A target kept in the parent has no data in this file to compare with, so it is ruled out
        // before storedHunk is called.
        if (_map[target].storage() != HunkStorage::Parent && storedHunk(target) == slot.data) {
            _map[hunk].offset = target;
            // No CRC is needed: the reader checks the hunk copied from.
            _map[hunk].crc = 0;
            _map[hunk].set(HunkStorage::Self, 0);
            _stats.self++;
        } else {
            // Same hash, different bytes: compress it here after all.
            slot.selfCandidate = -1;
            // Runs on the calling thread with its own codecs, since the workers may be busy with
            // theirs. The candidate had to be cleared first or compress would return early.
            compress(slot, _localCodecs, hunk, _localScratch);
            store(hunk, slot);
        }
    } else {
        store(hunk, slot);
    }
    // Releases the slot for append to reuse.
    ++_written;
    _job.progress(std::min<uint64_t>(_written * _opt.hunkBytes, _opt.logicalBytes), _opt.logicalBytes);
}

void ChdWriter::Impl::store(uint32_t hunk, HunkSlot& slot) {
    if (slot.parentUnit >= 0) {
        _stats.parent++;
        // An uncompressed file needs nothing here: its entry is still 0, which the reader takes as
        // the parent's hunk.
        if (_compressed) {
            _map[hunk].offset = uint64_t(slot.parentUnit);
            _map[hunk].crc = 0;
            _map[hunk].set(HunkStorage::Parent, 0);
        }
        return;
    }
    if (!_compressed) {
        const bool last = hunk + 1 == _header.hunkCount;
        // Zero hunks need no storage (in a child, an unstored hunk is the parent's), except that a file must not end
        // right at its map.
        if (!_opt.parent && allZero(slot.data) && !(last && _header.metaOffset == 0 && _stats.uncompressed == 0)) {
            _stats.unstored++;
            return;
        }
        // Raw entries count whole hunks, so data must start on a multiple of the hunk size. At
        // position 5000 with 4096-byte hunks the pad is 3192, giving 8192 and entry 2; the outer
        // modulo makes the pad 0 when already aligned. As the header fills the start of the file,
        // an entry cannot come out as 0.
        const uint64_t pad = (_opt.hunkBytes - _file.position() % _opt.hunkBytes) % _opt.hunkBytes;
        _file.appendZeros(pad);
        _rawMap[hunk] = uint32_t(_file.position() / _opt.hunkBytes);
        _file.append(slot.data);
        _stats.uncompressed++;
        return;
    }
    MapEntry& e = _map[hunk];
    e.offset = _file.position();
    e.crc = slot.crc;
    // The codec's place in the option list is also its slot in the header and its storage value in
    // the map.
    if (slot.codec >= 0) {
        e.set(HunkStorage(slot.codec), uint32_t(slot.payload.size()));
        _file.append(slot.payload);
        _stats.codec[size_t(slot.codec)]++;
    } else {
        e.set(HunkStorage::Raw, _opt.hunkBytes);
        _file.append(slot.data);
        _stats.uncompressed++;
    }
}

ChdWriteResult ChdWriter::Impl::finish() {
    if (_finished)
        throw invalid("The CHD is already finished");
    // Needed when nothing was appended, so that an empty image still gets its metadata.
    start();
    if (_submitted != _header.hunkCount)
        throw invalid("Less data than the announced size");
    while (_written < _submitted)
        writeNext();
    _pipeline.reset();

    _header.rawSha1 = _rawSha1.finish();
    // Combines the data digest with the metadata, as ChdReader::verify does when it checks the
    // file.
    _header.sha1 = MetadataChain::overallSha1(_header.rawSha1, _metadata);
    if (_compressed) {
        _header.mapOffset = _file.position();
        _file.append(CompressedMap::encode(_map, _opt.hunkBytes, _opt.unitBytes));
    } else {
        std::vector<uint8_t> raw(_rawMap.size() * 4);
        for (size_t i = 0; i < _rawMap.size(); ++i)
            putBe32(&raw[i * 4], _rawMap[i]);
        // Fills the space the constructor reserved behind the header.
        _file.writeAt(_header.mapOffset, raw);
    }
    const uint64_t size = _file.position();
    // Comes after hunks and map, because it carries their offset and the hashes. A run that stops
    // earlier leaves the provisional header in place.
    _file.writeAt(0, _header.serializeV5());
    _file.close();
    _finished = true;

    ChdWriteResult result;
    result.statistics = _stats;
    result.fileBytes = size;
    result.rawSha1 = _header.rawSha1;
    result.sha1 = _header.sha1;
    return result;
}

ChdWriter::ChdWriter(const std::filesystem::path& path, const ChdWriterOptions& options, JobControl& job)
    : _impl(std::make_unique<Impl>(path, options, job)) {}

ChdWriter::ChdWriter(int fd, const ChdWriterOptions& options, JobControl& job)
    : _impl(std::make_unique<Impl>(fd, options, job)) {}

ChdWriter::~ChdWriter() = default;

void ChdWriter::addMetadata(uint32_t tag, std::span<const uint8_t> data, uint8_t flags) {
    if (_impl->_started)
        throw invalid("Metadata must be added before the first hunk");
    // The upper limit is the largest value a 24-bit length can hold.
    if (data.empty() || data.size() > 0xFFFFFF)
        throw invalid("Metadata entries hold 1 byte to 16 MiB");
    MetadataEntry e;
    e.tag = tag;
    e.flags = flags;
    e.data.assign(data.begin(), data.end());
    _impl->_metadata.push_back(std::move(e));
}

void ChdWriter::addMetadata(uint32_t tag, std::string_view text, uint8_t flags) {
    std::vector<uint8_t> data(text.begin(), text.end());
    // Text is stored with a terminating zero that counts towards its size, so even an empty string
    // makes a valid one-byte entry.
    data.push_back(0);
    addMetadata(tag, std::span<const uint8_t>(data), flags);
}

// Bit i of codecMask allows the i-th codec of the options: 5 allows the first and third. With 0 no
// codec is tried, and the hunk is stored raw unless it is found in the parent or in an earlier
// hunk.
void ChdWriter::appendHunk(std::span<const uint8_t> data, uint32_t codecMask) {
    _impl->append(data, codecMask);
}

ChdWriteResult ChdWriter::finish() {
    return _impl->finish();
}

} // namespace tessaly
