#pragma once

#include "media/chd_media.h"
#include "media/media_source.h"
#include "util/sha1_hasher.h"

#include <filesystem>
#include <memory>

namespace tessaly {

class ChdReader;
class JobControl;
class ParentFinder;

// An existing CHD as the input of a new one: its logical data and metadata, with legacy track metadata (CHCD,
// CHTR) rewritten as CHT2 and legacy GD-ROM tracks (CHGT, little-endian audio) as CHGD with big-endian audio,
// as the reference tool's copy does. Reading it from start to end checks the data and metadata against the
// CHD's SHA-1s, as extract does: the last read throws when they do not match.
class ChdImageSource : public MediaSource {
public:
    // Throws Error when the CHD cannot be read, or is a child whose parents `parents` does not find.
    static std::unique_ptr<ChdImageSource> open(const std::filesystem::path& path, JobControl& job,
                                                ParentFinder& parents);
    ~ChdImageSource() override;

    MediaKind kind() const override { return _media.kind(); }
    uint64_t logicalBytes() const override;
    uint32_t unitBytes() const override;
    uint32_t defaultHunkBytes() const override;
    const std::vector<MetadataEntry>& metadata() const override { return _metadata; }
    void read(uint64_t offset, std::span<uint8_t> out) override;
    const CdToc* toc() const override { return _toc ? &*_toc : nullptr; }
    // The files of the CHD's parents, nearest first, as UTF-8; empty for a CHD that holds all its data.
    std::vector<std::string> parentFiles() const;

private:
    ChdImageSource() = default;
    void _swapAudio(uint64_t offset, std::span<uint8_t> out) const;

    std::unique_ptr<ChdReader> _reader;
    ChdMedia _media;
    std::optional<CdToc> _toc;
    bool _swapLittleEndianAudio = false;
    std::vector<MetadataEntry> _metadata;
    std::vector<uint8_t> _hunk;
    uint32_t _cachedHunk = UINT32_MAX;
    Sha1Hasher _sha1;
    uint64_t _hashedBytes = 0; // logical bytes hashed in order from the start
};

} // namespace tessaly
