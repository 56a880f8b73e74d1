/*
 * Decodes a range of hunks on several threads, hands them to a sink in order, and checks whole
 * images against their SHA-1s. The public reads all run through _readOrdered, which groups hunks
 * into numbered batches; batch seq uses buffer seq modulo the window, filled by a worker and then
 * drained by the sink. This relies on OrderedDelivery having no more batches in flight than its
 * window. Since delivery is in order, the full reads can hash the data as it passes and compare
 * digests at the end.
 */
#include "container/chd_reader.h"

#include <algorithm>
#include <cstring>

#include "container/chd_reader_impl.h"
#include "container/metadata_chain.h"
#include "util/ordered_delivery.h"
#include "util/ordered_pipeline.h"
#include "util/sha1_hasher.h"

namespace tessaly {

namespace {

// Memory for hunks in flight in readOrdered, and the bytes of hunks one worker decodes per job.
constexpr uint64_t OrderedWindowBytes = 32u << 20;
// With 4096-byte hunks a batch is 32 hunks; a hunk larger than this travels alone.
constexpr uint64_t OrderedBatchBytes = 128u << 10;

} // namespace

void ChdReader::readOrdered(uint32_t first, uint32_t last, const HunkSink& sink, JobControl& job,
                            unsigned threads) const {
    // The flag can be dropped: with goOn false a failing hunk throws instead of being delivered.
    _readOrdered(
        first, last, [&sink](uint32_t hunk, std::span<const uint8_t> data, bool) { sink(hunk, data); }, job, threads,
        false);
}

void ChdReader::_readOrdered(uint32_t first, uint32_t last, const CheckedSink& sink, JobControl& job, unsigned threads,
                             bool goOn) const {
    const Impl& d = *_impl;
    // Callers may pass a last beyond the end. An empty range returns without calling sink or
    // progress.
    last = std::min(last, d.header.hunkCount);
    if (first >= last)
        return;
    // Fails before a thread starts rather than midway. The parent count covers the whole map, not
    // just the range asked for.
    if (needsParent() && (d.stats.parent > 0 || !d.rawMap.empty()))
        d.checkParent();
    // Sizes all the buffers below. At 1 MiB the thread limit works out as 32 / 2 = 16.
    const uint32_t hunkBytes = d.header.hunkBytes;
    if (threads == 0)
        threads = OrderedPipeline::coreCount();
    // Each thread holds a hunk in flight and about as much again in decoder state: with huge hunks, fewer
    // threads keep the memory near the window's.
    threads = std::clamp<unsigned>(unsigned(OrderedWindowBytes / (2 * uint64_t(hunkBytes))), 1, threads);
    // Small hunks travel in batches: one hand-over per batch keeps thread wake-ups rare.
    const uint64_t batch = std::max<uint64_t>(1, OrderedBatchBytes / hunkBytes);
    // One or two batches per thread: 8 threads with 128 KiB batches fill 1 MiB, so the quotient of
    // 32 is cut to 2.
    const unsigned perThread = unsigned(std::clamp<uint64_t>(OrderedWindowBytes / (batch * hunkBytes * threads), 1, 2));
    const OrderedDelivery delivery(threads, threads * perThread);
    // One context per worker, indexed by worker number, so decoding needs no lock and does not
    // touch the reader's pool.
    std::vector<std::unique_ptr<DecodeContext>> contexts(threads);
    for (auto& c : contexts)
        c = std::make_unique<DecodeContext>();
    std::vector<std::vector<uint8_t>> slots(delivery.window(), std::vector<uint8_t>(batch * hunkBytes));
    // Per slot, whether each of its hunks passed its checks.
    std::vector<std::vector<uint8_t>> intact(delivery.window(), std::vector<uint8_t>(batch, 1));

    const uint64_t count = last - first;
    // Clipped to the logical size: hunks 1 and 2 of a 10000-byte image with 4096-byte hunks make
    // 10000 - 4096 = 5904 bytes.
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
                // Buffers are reused, so a flag cleared for an earlier batch has to be set again.
                passed[i - seq * batch] = 1;
                try {
                    d.readHunk(uint32_t(first + i), out, *contexts[worker], 0);
                } catch (const Error& error) {
                    // Only a damaged hunk can be passed over. A missing parent or a failed file
                    // read still ends the run.
                    if (!goOn || error.code() != ErrorCode::HunkCorrupt)
                        throw;
                    passed[i - seq * batch] = 0;
                    // A failed decode may leave part of its output or bytes of an earlier batch,
                    // and the sink is promised zeros.
                    std::memset(out.data(), 0, out.size());
                }
            }
        },
        [&](uint64_t seq) {
            const uint8_t* buffer = slots[seq % slots.size()].data();
            const uint8_t* passed = intact[seq % slots.size()].data();
            for (uint64_t i = seq * batch; i < std::min(count, (seq + 1) * batch); ++i) {
                const uint64_t start = (first + i) * uint64_t(hunkBytes);
                // Cuts the padding off the last hunk, which must not reach the hash.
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
            // Hashed before the sink sees it; the result is right only because hunks arrive in
            // order, one at a time.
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
            // The zeros standing in for a failed hunk are hashed too, which keeps the positions of
            // later data.
            sha1.update(data.data(), data.size());
            if (!intact)
                ++result.failedHunks;
            sink(hunk, data, intact);
        },
        job, threads, true);
    const Sha1Digest digest = sha1.finish();
    // Recorded rather than thrown, so the caller still gets the count of failed hunks.
    result.sha1Matches = isZero(_impl->info.rawSha1) || digest == _impl->info.rawSha1;
    // With the data known to match, verify can only fail on the metadata.
    if (result.failedHunks == 0 && result.sha1Matches)
        verify(digest);
    return result;
}

// Tests the data first, because the overall SHA-1 is built from its digest and would also differ
// for damaged data.
void ChdReader::verify(const Sha1Digest& dataSha1) const {
    if (!isZero(_impl->info.rawSha1) && dataSha1 != _impl->info.rawSha1)
        throw Error(ErrorCode::Sha1Mismatch, "The data does not match its SHA-1 (the CHD is damaged)");
    // The data is right; what the overall SHA-1 still covers is the metadata the track list came from.
    if (_impl->sealed() && MetadataChain::overallSha1(dataSha1, _impl->metadata) != _impl->info.sha1)
        throw Error(ErrorCode::Corrupt, "The metadata is damaged (it does not match the CHD's SHA-1)");
}

bool ChdReader::metadataMatchesSha1() const {
    // Uses the stored raw SHA-1 in place of one computed from the data, so no hunk is read.
    return !_impl->sealed() || MetadataChain::overallSha1(_impl->info.rawSha1, _impl->metadata) == _impl->info.sha1;
}

} // namespace tessaly
