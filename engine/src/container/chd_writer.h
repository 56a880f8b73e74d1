#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "codecs/codec_options.h"
#include "container/chd_info.h"
#include "util/job_control.h"

namespace tessaly {

class ParentHunkIndex;

struct ChdWriterOptions {
    // Compressor slots in order, up to four FourCCs (fourcc::CdLzma, ...). Empty: an uncompressed file.
    std::vector<uint32_t> codecs;
    uint32_t hunkBytes = 0;    // multiple of unitBytes, at most 1 MiB
    uint32_t unitBytes = 0;    // 2448 for CD, 2048 for DVD, sector size for hard disks
    uint64_t logicalBytes = 0; // total bytes that will be appended
    unsigned threads = 0;      // compression threads; 0 = all cores
    CodecOptions codecOptions;
    // Store a hunk identical (byte for byte) to an earlier stored hunk as a reference to it.
    bool copyFromSelf = true;
    // Optional, called on worker threads (so it must be thread-safe): which compressor slots are worth trying
    // for this hunk (bit n = slot n). Its result is ANDed with appendHunk's mask. Use it to skip trials that
    // cannot win, e.g. FLAC on data sectors.
    std::function<uint32_t(uint32_t hunk, std::span<const uint8_t> data)> codecFilter;
    // Makes a child: hunks its parent holds are stored as references to it, and the header names the parent's
    // overall SHA-1. The units must be the parent's. An uncompressed child refers only to the parent's hunk at
    // the same place, and only when the hunk sizes are equal.
    const ParentHunkIndex* parent = nullptr;
};

// What the writer did, for reports.
struct ChdWriteResult {
    MapStatistics statistics; // hunks per compressor slot, raw, self, parent
    uint64_t fileBytes = 0;   // size of the finished file
    Sha1Digest rawSha1{};
    Sha1Digest sha1{};
};

// Writes a CHD v5 file: header, metadata, hunks compressed on a pool of threads (smallest codec output wins,
// raw when nothing is smaller, copy-from-self for repeated hunks), then the map. Use:
//
//   ChdWriter writer(path, options, job);
//   writer.addMetadata(tag, text);          // all metadata first
//   for each hunk in order: writer.appendHunk(bytes);
//   ChdWriteResult result = writer.finish();
//
// The file at `path` is created (or truncated); a symbolic link there is refused. On an exception (I/O error, cancel
// via job) the file is left closed and incomplete; the writer never deletes it: that is the caller's temporary-name
// business. appendHunk and finish must be called from the one thread that made the writer; progress is reported there
// as job.progress(bytes written out, logicalBytes).
class ChdWriter {
public:
    // The largest hunk every reader handles.
    static constexpr uint32_t MaxHunkBytes = 1u << 20;

    ChdWriter(const std::filesystem::path& path, const ChdWriterOptions& options, JobControl& job);
    // Writes into an open, empty file (read and write access) through a duplicate of `fd`; the caller keeps
    // `fd`, e.g. to flush and publish the file.
    ChdWriter(int fd, const ChdWriterOptions& options, JobControl& job);
    ~ChdWriter();
    ChdWriter(const ChdWriter&) = delete;
    ChdWriter& operator=(const ChdWriter&) = delete;

    // Adds a metadata entry (flags bit 0: part of the overall SHA-1). Only before the first hunk.
    void addMetadata(uint32_t tag, std::span<const uint8_t> data, uint8_t flags = 1);
    // Text entry, stored with a trailing NUL as the format wants.
    void addMetadata(uint32_t tag, std::string_view text, uint8_t flags = 1);

    // Appends the next hunk: hunkBytes bytes, or fewer for the last one (the rest is zero). codecMask: bit n =
    // compressor slot n may be tried. May block while the pool is full; throws Cancelled when the job is.
    void appendHunk(std::span<const uint8_t> data, uint32_t codecMask = 0xF);

    // Waits for the pool, writes the map and the SHA-1s, closes the file. All logicalBytes must have been given.
    ChdWriteResult finish();

private:
    class Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace tessaly
