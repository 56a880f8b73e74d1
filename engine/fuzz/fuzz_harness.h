#pragma once

// What the fuzzers do with one input, shared with the test that replays every crash ever found.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "cd/cd_track_splitter.h"
#include "codecs/fourcc.h"
#include "codecs/hunk_codec.h"
#include "container/chd_reader.h"
#include "container/parent_finder.h"
#include "media/chd_media.h"
#include "ops/damage_map.h"
#include "ops/metadata_listing.h"
#include "util/byte_order.h"
#include "util/error.h"
#include "util/null_job_control.h"

namespace tessaly::fuzz {

// An in-memory file holding the bytes, or -1.
inline int memoryFile(const uint8_t* data, size_t size) {
    const int fd = memfd_create("chd", 0);
    if (fd >= 0 && size > 0 && write(fd, data, size) != ssize_t(size)) {
        close(fd);
        return -1;
    }
    return fd;
}

inline std::string memoryPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Reads the CHD's info and lists its metadata, checks the metadata against the overall SHA-1, works out its media (the
// track list of a disc), and reads its first hunks, through the track splitter for a disc. A small image is then read
// whole as hash reads a damaged one, mapping every hunk that fails onto its tracks (and its parent).
inline void readChd(const ChdReader& chd) {
    for (const MetadataEntry& m : chd.metadata())
        (void)m.text(), (void)MetadataListing::line(m);
    (void)MetadataListing::record(chd.metadata()).dump();
    (void)chd.metadataMatchesSha1();
    const ChdMedia media = ChdMedia::classify(chd);
    NullJobControl job;
    const uint32_t last = std::min<uint32_t>(chd.info().hunkCount, 16);
    if (uint64_t(chd.info().hunkBytes) * last <= (8u << 20)) {
        std::optional<CdTrackSplitter> splitter;
        if (media.toc())
            splitter.emplace(*media.toc(), [](size_t, std::span<const uint8_t>) {});
        chd.readOrdered(
            0, last,
            [&](uint32_t, std::span<const uint8_t> bytes) {
                if (splitter)
                    splitter->feed(bytes);
            },
            job, 1);
        if (splitter)
            splitter->flush();
    }
    if (chd.info().logicalBytes <= (8u << 20) && uint64_t(chd.info().hunkBytes) <= (8u << 20)) {
        DamageMap damage(chd, media.toc() ? &*media.toc() : nullptr, "RAW");
        const ChdReader::CheckedRead read = chd.readAllChecked(
            [&](uint32_t hunk, std::span<const uint8_t>, bool intact) { damage.add(hunk, intact); }, job, 1);
        if (!read.sha1Matches && read.failedHunks == 0)
            damage.setSha1Failed();
        if (damage.damaged())
            (void)(damage.record().dump() + damage.error());
    }
}

// Opens the bytes as a CHD (through an in-memory file) and reads it. Whatever the bytes, this ends with an Error
// or nothing.
inline void container(const uint8_t* data, size_t size) {
    const int fd = memoryFile(data, size);
    if (fd < 0)
        return;
    try {
        readChd(ChdReader(memoryPath(fd)));
    } catch (const Error&) {
    }
    close(fd);
}

// A child and a candidate parent: a 32-bit big-endian length, the parent's bytes, then the child's. The child's
// parents are looked for among both files (so that a chain may loop through either), then it is read as
// container() reads. Whatever the bytes, this ends with an Error or nothing.
inline void parentChild(const uint8_t* data, size_t size) {
    if (size < 4)
        return;
    const size_t parentSize = std::min<size_t>(getBe32(data), size - 4);
    const int parent = memoryFile(data + 4, parentSize);
    const int child = memoryFile(data + 4 + parentSize, size - 4 - parentSize);
    if (parent >= 0 && child >= 0) {
        try {
            ChdReader chd(memoryPath(child));
            ParentFinder finder({{memoryPath(parent), memoryPath(child)}, {}});
            NullJobControl job;
            finder.attach(chd, job);
            readChd(chd);
        } catch (const Error&) {
        }
    }
    if (parent >= 0)
        close(parent);
    if (child >= 0)
        close(child);
}

// Byte 0 picks a codec, byte 1 a hunk size; the rest is the payload.
inline void hunkDecoder(const uint8_t* data, size_t size) {
    if (size < 2)
        return;
    static const uint32_t codecs[] = {fourcc::Zlib,   fourcc::Lzma,   fourcc::Zstd,   fourcc::Huff,  fourcc::Flac,
                                      fourcc::CdZlib, fourcc::CdLzma, fourcc::CdZstd, fourcc::CdFlac};
    const uint32_t tag = codecs[data[0] % 9];
    const bool cd = tag == fourcc::CdZlib || tag == fourcc::CdLzma || tag == fourcc::CdZstd || tag == fourcc::CdFlac;
    const uint32_t hunkBytes = cd ? 2448u * (1 + data[1] % 8) : 4u * (1 + data[1]) * 16;
    try {
        auto codec = HunkCodec::create(tag, hunkBytes);
        std::vector<uint8_t> hunk(hunkBytes);
        codec->decode({data + 2, size - 2}, hunk);
    } catch (const Error&) {
    }
}

} // namespace tessaly::fuzz
