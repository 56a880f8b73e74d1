#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/hunk_codec.h"
#include "container/chd_header.h"
#include "container/chd_info.h"
#include "container/chd_writer.h"
#include "container/hunk_dedupe_index.h"
#include "container/map_entry.h"
#include "container/metadata_chain.h"
#include "util/file_writer.h"
#include "util/ordered_pipeline.h"
#include "util/sha1_hasher.h"

namespace tessaly {

class ParentHunkIndex;

// The state behind ChdWriter. Private to the writer.

using CodecSet = std::array<std::unique_ptr<HunkCodec>, 4>;

// One hunk in flight.
struct HunkSlot {
    std::vector<uint8_t> data;
    std::vector<uint8_t> payload;
    uint32_t mask = 0;
    int64_t selfCandidate = -1; // earlier hunk with the same hash
    int64_t parentUnit = -1;    // where the parent holds the same bytes
    int codec = -1;             // winning slot, -1 = raw
    uint16_t crc = 0;
};

class ChdWriter::Impl {
public:
    template <typename File> Impl(const File& file, const ChdWriterOptions& options, JobControl& job);

    void start();
    void append(std::span<const uint8_t> data, uint32_t mask);
    ChdWriteResult finish();

private:
    CodecSet makeCodecs() const;
    void compress(HunkSlot& slot, CodecSet& codecs, uint32_t hunk, std::vector<uint8_t>& scratch) const;
    void writeNext();
    void store(uint32_t hunk, HunkSlot& slot);
    const std::vector<uint8_t>& storedHunk(uint32_t hunk);

    ChdWriterOptions _opt;
    JobControl& _job;
    FileWriter _file;
    ChdHeader _header;
    bool _compressed;
    // The parent references may be taken (see ChdWriterOptions::parent).
    const ParentHunkIndex* _parent = nullptr;
    bool _started = false;
    bool _finished = false;
    std::vector<MetadataEntry> _metadata;

    std::vector<HunkSlot> _slots;
    std::vector<CodecSet> _workerCodecs;
    std::vector<std::vector<uint8_t>> _workerScratch;
    std::unique_ptr<OrderedPipeline> _pipeline;
    uint64_t _submitted = 0;
    uint64_t _written = 0;

    Sha1Hasher _rawSha1;
    std::vector<MapEntry> _map;
    std::vector<uint32_t> _rawMap;
    HunkDedupeIndex _dedupe;
    MapStatistics _stats;

    // Caller-thread codecs, to read back stored hunks for the byte comparison of self references.
    CodecSet _localCodecs;
    std::vector<uint8_t> _localScratch;
    int64_t _cachedHunk = -1;
    std::vector<uint8_t> _cached;

    friend class ChdWriter;
};

} // namespace tessaly
