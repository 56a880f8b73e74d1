#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "codecs/hunk_codec.h"
#include "container/chd_header.h"
#include "container/chd_reader.h"
#include "container/map_entry.h"
#include "util/error.h"
#include "util/file_reader.h"

namespace tessaly {

// The state behind ChdReader, shared by the file that opens and decodes single hunks and the one that decodes many
// on a pool. Private to the reader.

// Self references may chain in hostile files; real ones are one step.
constexpr int MaxReferenceDepth = 16;

inline Error hunkCorrupt(uint32_t hunk, const std::string& why) {
    return Error(ErrorCode::HunkCorrupt, "Hunk " + std::to_string(hunk) + " is corrupt (" + why + ")");
}

// Codec instances and a payload buffer for one decoding thread.
struct DecodeContext {
    std::array<std::unique_ptr<HunkCodec>, 4> codecs;
    std::vector<uint8_t> payload;
};

class ChdReader::Impl {
public:
    explicit Impl(const std::filesystem::path& filePath);

    void readHunk(uint32_t hunk, std::span<uint8_t> out, DecodeContext& ctx, int depth) const;
    void readBytes(uint64_t offset, std::span<uint8_t> out) const;
    HunkCodec& codec(DecodeContext& ctx, unsigned slot) const;
    void checkParent() const;
    // Reads out.size() bytes of the parent's data from position × scale for `hunk`; a failing parent hunk fails
    // `hunk`.
    void readParent(uint32_t hunk, uint64_t position, uint32_t scale, std::span<uint8_t> out) const;
    bool inParent(uint32_t hunk, int depth) const;

    // v4 and v5 seal the checksummed metadata into the overall SHA-1; v3 and the reference tool's uncompressed
    // files (both SHA-1s zero) do not.
    bool sealed() const { return header.version >= 4 && !isZero(header.sha1); }

    std::unique_ptr<DecodeContext> acquire() const;
    void release(std::unique_ptr<DecodeContext> ctx) const;

    std::filesystem::path path;
    FileReader file;
    ChdHeader header;
    ChdInfo info;
    std::vector<MetadataEntry> metadata;
    std::vector<MapEntry> map;    // compressed v5, v3, v4
    std::vector<uint32_t> rawMap; // uncompressed v5
    MapStatistics stats;
    std::shared_ptr<const ChdReader> parent;

    mutable std::mutex poolMutex;
    mutable std::vector<std::unique_ptr<DecodeContext>> pool;
};

} // namespace tessaly
