#pragma once

// What the fuzzers do with one input, shared with the test that replays every crash ever found.
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "codecs/fourcc.h"
#include "codecs/hunk_codec.h"
#include "container/chd_reader.h"
#include "util/error.h"
#include "util/null_job_control.h"

namespace tessaly::fuzz {

// Opens the bytes as a CHD (through an in-memory file) and reads its info, metadata and first hunks.
inline void container(const uint8_t* data, size_t size) {
    const int fd = memfd_create("chd", 0);
    if (fd < 0)
        return;
    if (size > 0 && write(fd, data, size) != ssize_t(size)) {
        close(fd);
        return;
    }
    try {
        ChdReader chd("/proc/self/fd/" + std::to_string(fd));
        for (const MetadataEntry& m : chd.metadata())
            (void)m.text();
        NullJobControl job;
        const uint32_t last = std::min<uint32_t>(chd.info().hunkCount, 16);
        if (uint64_t(chd.info().hunkBytes) * last <= (8u << 20))
            chd.readOrdered(
                0, last, [](uint32_t, std::span<const uint8_t>) {}, job, 1);
    } catch (const Error&) {
    }
    close(fd);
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
