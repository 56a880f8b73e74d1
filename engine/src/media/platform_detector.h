#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaly {

class MediaSource;

enum class Platform { Unknown, PlayStation, PlayStation2, Psp, Dreamcast, Saturn };

// Cheap guesses at the console a disc image belongs to, from a handful of sectors: the ISO 9660 volume
// descriptor and root folder, SYSTEM.CNF, and the system areas of Sega discs. Never throws for odd content.
class PlatformDetector {
public:
    static Platform detect(MediaSource& source);
    static const char* name(Platform platform);

private:
    explicit PlatformDetector(MediaSource& source);

    // User data (2,048 bytes) of logical sector `lba` of the first data track; nullopt if unreadable.
    std::optional<std::vector<uint8_t>> _sector(uint32_t lba);
    // Root folder entries (upper case, version suffix dropped) with their extent and size.
    struct Entry {
        std::string name;
        uint32_t lba = 0;
        uint32_t size = 0;
    };
    std::vector<Entry> _rootEntries(const std::vector<uint8_t>& volume);

    MediaSource& _source;
    uint64_t _trackOffset = 0;   // logical byte where the first data track starts
    uint32_t _frameBytes = 2048; // bytes per sector in the logical data
    uint32_t _userOffset = 0;    // user data within a sector
    bool _usable = false;
};

} // namespace tessaly
