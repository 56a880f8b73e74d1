#include "ops/child_hunk_size.h"

#include "container/chd_reader.h"
#include "media/media_source.h"
#include "util/error.h"
#include "util/job_control.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tessaly {

namespace {

// A smaller hunk is taken only when it stores at most half the bytes of the one chosen so far: smaller hunks compress
// what changed less well, make a larger map and cost readers more decoding calls.
constexpr uint64_t GainFactor = 2;

} // namespace

uint32_t childHunkBytes(MediaSource& source, const ChdReader& parent, JobControl& job) {
    const uint32_t parentHunk = parent.info().hunkBytes;
    const uint32_t unit = source.unitBytes();
    if (unit == 0 || parentHunk % unit != 0)
        return parentHunk;
    // Candidate sizes in units: the parent's, then its halves while they stay whole units.
    std::vector<uint32_t> sizes{parentHunk / unit};
    while (sizes.back() % 2 == 0)
        sizes.push_back(sizes.back() / 2);
    if (sizes.size() == 1)
        return parentHunk;

    // Per candidate, the hunks holding a changed unit. Chunks of one parent hunk: every candidate divides it. The
    // parent is decoded on all cores; the source is read beside it, one call at a time.
    std::vector<uint64_t> changedHunks(sizes.size());
    const uint64_t total = source.logicalBytes();
    const uint64_t parentBytes = parent.info().logicalBytes;
    std::vector<uint8_t> mine(parentHunk);
    std::vector<bool> changed(sizes.front());
    const auto count = [&](size_t size) {
        for (size_t s = 0; s < sizes.size(); ++s)
            for (size_t first = 0; first * unit < size; first += sizes[s])
                if (std::any_of(changed.begin() + ptrdiff_t(first),
                                changed.begin() + ptrdiff_t(std::min<size_t>(first + sizes[s], changed.size())),
                                [](bool c) { return c; }))
                    ++changedHunks[s];
    };
    const uint64_t shared = std::min(total, parentBytes);
    try {
        parent.readOrdered(
            0, uint32_t((shared + parentHunk - 1) / parentHunk),
            [&](uint32_t hunk, std::span<const uint8_t> theirs) {
                const uint64_t offset = uint64_t(hunk) * parentHunk;
                const size_t size = size_t(std::min<uint64_t>(parentHunk, total - offset));
                const size_t common = std::min(size, theirs.size());
                source.read(offset, std::span<uint8_t>(mine.data(), size));
                for (size_t u = 0; u * unit < size; ++u) {
                    const size_t at = u * unit, length = std::min<size_t>(unit, size - at);
                    changed[u] = at + length > common || std::memcmp(&mine[at], &theirs[at], length) != 0;
                }
                count(size);
            },
            job);
    } catch (const Error& error) {
        if (error.code() == ErrorCode::Cancelled)
            throw;
        return parentHunk;
    }
    // What lies beyond the parent's end is all new.
    std::fill(changed.begin(), changed.end(), true);
    for (uint64_t offset = (shared + parentHunk - 1) / parentHunk * parentHunk; offset < total; offset += parentHunk)
        count(size_t(std::min<uint64_t>(parentHunk, total - offset)));
    size_t chosen = 0;
    for (size_t s = 1; s < sizes.size(); ++s) {
        const uint64_t larger = changedHunks[chosen] * sizes[chosen], smaller = changedHunks[s] * sizes[s];
        if (smaller * GainFactor <= larger)
            chosen = s;
    }
    return sizes[chosen] * unit;
}

} // namespace tessaly
