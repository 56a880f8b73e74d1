#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaly {

using Sha1Digest = std::array<uint8_t, 20>;

// Lower-case hex of any byte string (SHA-1 digests, ...).
std::string toHex(const uint8_t* data, size_t size);
inline std::string toHex(const Sha1Digest& digest) {
    return toHex(digest.data(), digest.size());
}
inline bool isZero(const Sha1Digest& digest) {
    for (uint8_t b : digest)
        if (b)
            return false;
    return true;
}

// One metadata entry, in chain order. `index` is its position among entries with the same tag (what the
// format's "tag, index" lookup uses). Text entries keep their stored trailing NUL in `data`; text() drops it.
struct MetadataEntry {
    uint32_t tag = 0;
    uint32_t index = 0;
    uint8_t flags = 0; // bit 0: part of the overall SHA-1
    std::vector<uint8_t> data;

    std::string text() const;
    // A text entry that counts in the overall SHA-1, stored with its trailing NUL.
    static MetadataEntry fromText(uint32_t tag, const std::string& text);
};

// How the map stores the hunks: what chdman's verbose info lists.
struct MapStatistics {
    std::array<uint64_t, 4> codec{}; // stored compressed with compressor slot n
    uint64_t uncompressed = 0;       // stored raw
    uint64_t self = 0;               // copy of another hunk of this file
    uint64_t parent = 0;             // taken from the parent
    uint64_t mini = 0;               // v3/v4 8-byte pattern
    uint64_t unstored = 0;           // uncompressed v5 map entries of 0 in a file without parent (read as zeros)
};

// The header facts, as read; nothing here needs a hunk decoded.
struct ChdInfo {
    uint32_t version = 0;
    uint64_t logicalBytes = 0;
    uint32_t hunkBytes = 0;
    uint32_t hunkCount = 0;
    uint32_t unitBytes = 0;
    uint64_t unitCount = 0;
    std::array<uint32_t, 4> codecs{}; // FourCCs by slot, 0 = empty; v3/v4 files report zlib (or avhu) in slot 0
    bool compressed = false;          // v5: slot 0 set; v3/v4: compression field not 0
    Sha1Digest rawSha1{};             // SHA-1 of the logical bytes (v3: same as sha1)
    Sha1Digest sha1{};                // overall SHA-1 (raw data + checksummed metadata)
    Sha1Digest parentSha1{};          // the parent's overall SHA-1; all zero when hasParent is false
    bool hasParent = false;
    uint64_t fileSize = 0;
};

} // namespace tessaly
