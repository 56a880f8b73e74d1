#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "container/chd_info.h"

namespace tessaly {

class FileReader;

// The linked list of metadata entries (16-byte header each: tag, flags, 24-bit length, next offset).
class MetadataChain {
public:
    static constexpr size_t EntryHeaderBytes = 16;

    // Reads the chain starting at `offset` (0 = none). Loops are cut, every entry must lie inside the file, and the
    // data read in total never exceeds the file size. Throws Error(Truncated) or Error(Corrupt).
    static std::vector<MetadataEntry> read(const FileReader& file, uint64_t offset);

    // Overall SHA-1: raw SHA-1 followed by the sorted (tag, SHA-1 of data) records of checksummed entries.
    static Sha1Digest overallSha1(const Sha1Digest& rawSha1, const std::vector<MetadataEntry>& entries);

    // The 16-byte entry header.
    static void writeEntryHeader(uint8_t* out, uint32_t tag, uint8_t flags, uint32_t length, uint64_t next);
};

} // namespace tessaly
