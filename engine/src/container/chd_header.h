#pragma once

#include <array>
#include <cstdint>

#include "container/chd_info.h"

namespace tessaly {

// The fixed header at the start of every CHD, v3 to v5.
struct ChdHeader {
    static constexpr uint32_t V3Bytes = 120, V4Bytes = 108, V5Bytes = 124;

    uint32_t version = 5;
    uint32_t flags = 0;       // v3/v4: bit 0 has parent
    uint32_t compression = 0; // v3/v4 codec number
    std::array<uint32_t, 4> codecs{};
    uint32_t hunkCount = 0;
    uint64_t logicalBytes = 0;
    uint64_t mapOffset = 0; // v3/v4: right after the header
    uint64_t metaOffset = 0;
    uint32_t hunkBytes = 0;
    uint32_t unitBytes = 0; // v3/v4: 0 until the metadata says
    Sha1Digest rawSha1{};
    Sha1Digest sha1{};
    Sha1Digest parentSha1{};

    uint32_t headerBytes() const { return version == 3 ? V3Bytes : version == 4 ? V4Bytes : V5Bytes; }
    bool hasParent() const;

    // Parses and checks the header against the file size. `data` holds the first min(fileSize, 124) bytes.
    // Throws Error: NotChd, UnsupportedVersion, Truncated, Corrupt.
    static ChdHeader parse(const uint8_t* data, size_t size, uint64_t fileSize);
    // The 124-byte v5 header.
    std::array<uint8_t, V5Bytes> serializeV5() const;
};

} // namespace tessaly
