/*
 * Reads the linked list of metadata entries, packs an entry's 16-byte header for writing, and
 * folds the entries into the overall SHA-1. Reader and header writer share one big-endian layout:
 * tag, flags, 24-bit length, offset of the next entry, with the data right behind.
 */
#include "container/metadata_chain.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <unordered_set>

#include "util/byte_order.h"
#include "util/error.h"
#include "util/file_reader.h"
#include "util/sha1_hasher.h"

namespace tessaly {

namespace {
constexpr size_t MaxEntries = 1u << 16;
}

std::vector<MetadataEntry> MetadataChain::read(const FileReader& file, uint64_t offset) {
    std::vector<MetadataEntry> entries;
    std::unordered_set<uint64_t> visited;
    std::map<uint32_t, uint32_t> perTag;
    uint64_t totalData = 0;
    while (offset != 0) {
        if (!visited.insert(offset).second || entries.size() >= MaxEntries)
            break; // a loop, or more entries than any real file has: keep what we have
        uint8_t head[EntryHeaderBytes];
        // The offset is compared first so that the unsigned subtraction cannot wrap; the length
        // check below builds on this one.
        if (offset > file.size() || file.size() - offset < EntryHeaderBytes)
            throw Error(ErrorCode::Truncated, "File is truncated (metadata)");
        file.readAt(offset, head);
        MetadataEntry e;
        e.tag = getBe32(head);
        e.flags = head[4];
        const uint32_t length = getBe24(head + 5);
        const uint64_t next = getBe64(head + 8);
        if (file.size() - offset - EntryHeaderBytes < length)
            throw Error(ErrorCode::Truncated, "File is truncated (metadata)");
        // Entries may overlap, so each can fit in the file while together they ask for far more
        // memory; the sum is therefore capped at the file size.
        totalData += length;
        if (totalData > file.size())
            throw Error(ErrorCode::Corrupt, "CHD metadata is corrupt");
        e.data.resize(length);
        file.readAt(offset + EntryHeaderBytes, e.data);
        e.index = perTag[e.tag]++;
        entries.push_back(std::move(e));
        offset = next;
    }
    return entries;
}

Sha1Digest MetadataChain::overallSha1(const Sha1Digest& rawSha1, const std::vector<MetadataEntry>& entries) {
    std::vector<std::array<uint8_t, 24>> records;
    for (const MetadataEntry& e : entries) {
        if (!(e.flags & 1))
            continue;
        std::array<uint8_t, 24> r{};
        putBe32(r.data(), e.tag);
        const Sha1Digest d = Sha1Hasher::of(e.data.data(), e.data.size());
        std::memcpy(r.data() + 4, d.data(), d.size());
        records.push_back(r);
    }
    // Sorting by tag, then digest, makes the result independent of the chain's order. With no
    // flagged entries the result is the SHA-1 of rawSha1, not rawSha1 itself.
    std::sort(records.begin(), records.end());
    Sha1Hasher h;
    h.update(rawSha1.data(), rawSha1.size());
    for (const auto& r : records)
        h.update(r.data(), r.size());
    return h.finish();
}

// Needs room for 16 bytes at out and a length that fits 24 bits. A next of 0 ends the chain for
// read.
void MetadataChain::writeEntryHeader(uint8_t* out, uint32_t tag, uint8_t flags, uint32_t length, uint64_t next) {
    putBe32(out, tag);
    out[4] = flags;
    putBe24(out + 5, length);
    putBe64(out + 8, next);
}

} // namespace tessaly
