#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "container/chd_info.h"
#include "util/job_control.h"

namespace tessaly {

// Reads a CHD v3, v4 or v5 file. Construction checks the header, the whole map and the metadata chain against
// the file size and the geometry, but decodes no hunk, so it is fast for any image size.
//
// Errors are tessaly::Error whose message does not name the file ("Not a CHD file", "File is truncated",
// "Hunk 12 is corrupt (CRC mismatch)", "Needs its parent CHD (SHA-1 ...)"); prefix the file name yourself.
//
// All const members are safe to call from several threads at once.
class ChdReader {
public:
    // parentPath: the parent CHD for files that have one; may be empty. A child opens without its parent
    // (info, metadata and statistics work) but reading hunks that live in the parent then fails with
    // ErrorCode::NeedsParent. A supplied parent whose overall SHA-1 differs fails with ParentMismatch.
    explicit ChdReader(const std::filesystem::path& path, const std::filesystem::path& parentPath = {});
    ~ChdReader();
    ChdReader(const ChdReader&) = delete;
    ChdReader& operator=(const ChdReader&) = delete;

    const ChdInfo& info() const;
    const std::vector<MetadataEntry>& metadata() const;
    // The index-th entry (0-based) whose tag equals `tag` (0 matches any), or null.
    const MetadataEntry* findMetadata(uint32_t tag, uint32_t index = 0) const;
    const MapStatistics& mapStatistics() const;
    // True when hunks need a parent that was not supplied.
    bool needsParent() const;
    // Gives a child its parent, which must be open with its own parents (see ParentFinder). Only before the first
    // read, from one thread. Throws ParentMismatch when its overall SHA-1 is not the one this CHD names.
    void setParent(std::shared_ptr<const ChdReader> parent);
    // The parent given, or null.
    const std::shared_ptr<const ChdReader>& parent() const;
    // The path the file was opened by.
    const std::filesystem::path& path() const;
    // Whether the data of `hunk` comes from the parent (directly or through copies of other hunks), for naming the
    // file a failing hunk lies in.
    bool hunkInParent(uint32_t hunk) const;

    // Decodes one hunk into out (exactly hunkBytes) and checks its CRC.
    void readHunk(uint32_t hunk, std::span<uint8_t> out) const;
    // Reads logical bytes [offset, offset + out.size()); must lie within logicalBytes.
    void readBytes(uint64_t offset, std::span<uint8_t> out) const;

    // Receives hunks in order, one call at a time, on the decoding threads. `data` is the hunk's bytes clipped to
    // logicalBytes (the last hunk may be shorter); it is valid only during the call. It must not use the
    // JobControl.
    using HunkSink = std::function<void(uint32_t hunk, std::span<const uint8_t> data)>;

    // Decodes hunks [first, last) on `threads` threads (0 = all cores) and hands them to `sink` in order,
    // holding only a few hunks per thread in memory. Reports job.progress(bytes delivered, bytes in range) on
    // the calling thread; ends with ErrorCode::Cancelled within ~50 ms of job.cancelled(). An exception thrown by
    // the sink stops the read and propagates.
    void readOrdered(uint32_t first, uint32_t last, const HunkSink& sink, JobControl& job, unsigned threads = 0) const;

    // readOrdered over every hunk, hashing the logical bytes; throws ErrorCode::Sha1Mismatch after the last
    // hunk when they do not hash to the stored raw SHA-1 (the check is skipped when the stored SHA-1 is zero, as
    // in uncompressed files made by chdman), then ErrorCode::Corrupt when the checksummed metadata does not
    // match the overall SHA-1. The sink has then already seen all data: write to temporary files.
    void readAllVerified(const HunkSink& sink, JobControl& job, unsigned threads = 0) const;

    // Receives hunks as HunkSink does; `intact` is false for a hunk that failed to decode or its CRC check, whose
    // `data` is then zeros.
    using CheckedSink = std::function<void(uint32_t hunk, std::span<const uint8_t> data, bool intact)>;
    struct CheckedRead {
        uint32_t failedHunks = 0;
        bool sha1Matches = true; // the data hashed to the stored raw SHA-1 (or none is stored)
    };
    // readAllVerified that goes on past hunks failing their checks, so that a caller can map all the damage in
    // one pass. When every hunk passed and the data matches its SHA-1, the metadata is checked as
    // readAllVerified does (ErrorCode::Corrupt).
    CheckedRead readAllChecked(const CheckedSink& sink, JobControl& job, unsigned threads = 0) const;

    // The checks of readAllVerified for a reader that read all logical bytes itself; `dataSha1` is their SHA-1.
    void verify(const Sha1Digest& dataSha1) const;

    // False when the header's overall SHA-1 shows that the checksummed metadata (the track list, ...) was
    // damaged, judged from the stored raw SHA-1 without reading data. Files that store no overall SHA-1 pass.
    bool metadataMatchesSha1() const;

private:
    void _readOrdered(uint32_t first, uint32_t last, const CheckedSink& sink, JobControl& job, unsigned threads,
                      bool goOn) const;

    class Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace tessaly
