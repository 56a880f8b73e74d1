/*
 * Guesses which console a disc is for from a handful of its sectors. The constructor works out
 * where the user data of the first data track lies, and _sector uses those offsets to turn a
 * sector number into a read. The checks in detect run from the boot sector through the volume
 * descriptor to the root folder, and the first match decides.
 */
#include "media/platform_detector.h"

#include "cd/cd_toc.h"
#include "media/media_source.h"
#include "util/byte_order.h"

#include <algorithm>
#include <cstring>

namespace tessaly {

namespace {

constexpr uint32_t userBytes = 2048;

bool startsWith(const std::vector<uint8_t>& data, size_t offset, std::string_view text) {
    return data.size() >= offset + text.size() && std::memcmp(data.data() + offset, text.data(), text.size()) == 0;
}

bool contains(const std::vector<uint8_t>& data, std::string_view text) {
    return std::search(data.begin(), data.end(), text.begin(), text.end()) != data.end();
}

} // namespace

PlatformDetector::PlatformDetector(MediaSource& source) : _source(source) {
    if (const CdToc* toc = source.toc()) {
        const auto& tracks = toc->tracks();
        for (size_t i = 0; i < tracks.size(); ++i) {
            const CdTrack& track = tracks[i];
            if (track.isAudio())
                continue;
            // Raw Mode 1 sectors put 12 sync and 4 header bytes before the user data; raw Mode 2
            // adds an 8-byte subheader, making 24. The 2,336-byte Mode 2 types lack sync and
            // header, which leaves the 8. Other types start with user data.
            switch (track.type) {
            case CdTrackType::Mode1Raw:
                _userOffset = 16;
                break;
            case CdTrackType::Mode2Raw:
                _userOffset = 24;
                break;
            case CdTrackType::Mode2:
            case CdTrackType::Mode2FormMix:
                _userOffset = 8;
                break;
            default:
                _userOffset = 0;
            }
            // A stored pregap comes before the track's first sector.
            const uint32_t skip = track.pregapStored ? track.pregap : 0;
            _trackOffset = (toc->chdFrameStart(i) + skip) * CdToc::frameBytes;
            _frameBytes = CdToc::frameBytes;
            // _sector answers only when this is set, so the offsets above have to be in place by
            // now.
            _usable = true;
            break;
        }
    } else {
        _usable = true;
    }
}

// Sectors count from the start of the chosen track, not of the disc. The bounds test matters
// because a source reads as zeros past its end, which would pass for a real sector.
std::optional<std::vector<uint8_t>> PlatformDetector::_sector(uint32_t lba) {
    const uint64_t offset = _trackOffset + uint64_t(lba) * _frameBytes + _userOffset;
    if (!_usable || offset + userBytes > _source.logicalBytes())
        return std::nullopt;
    std::vector<uint8_t> data(userBytes);
    _source.read(offset, data);
    return data;
}

std::vector<PlatformDetector::Entry> PlatformDetector::_rootEntries(const std::vector<uint8_t>& volume) {
    std::vector<Entry> entries;
    // The root folder's record is embedded at byte 156 of the volume descriptor, with its first
    // sector at +2 and its size in bytes at +10.
    const uint32_t rootLba = getLe32(volume.data() + 156 + 2);
    const uint32_t rootSize = getLe32(volume.data() + 156 + 10);
    // Root folders of game discs span a sector or two; a few more is plenty.
    const uint32_t sectors = std::min<uint32_t>((rootSize + userBytes - 1) / userBytes, 8);
    for (uint32_t s = 0; s < sectors; ++s) {
        const auto sector = _sector(rootLba + s);
        if (!sector)
            break;
        size_t pos = 0;
        while (pos < userBytes) {
            const uint8_t length = (*sector)[pos];
            // A record has 33 fixed bytes and a name of at least one. Records do not cross
            // sectors, so a zero length marks unused space, and the break moves on to the next
            // sector.
            if (length < 34 || pos + length > userBytes)
                break;
            const uint8_t nameLength = (*sector)[pos + 32];
            if (33u + nameLength <= length) {
                std::string name(reinterpret_cast<const char*>(sector->data() + pos + 33), nameLength);
                // Drops the version suffix: "SYSTEM.CNF;1" becomes "SYSTEM.CNF", the form that
                // detect looks up.
                if (const size_t semicolon = name.find(';'); semicolon != std::string::npos)
                    name.resize(semicolon);
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
                entries.push_back({name, getLe32(sector->data() + pos + 2), getLe32(sector->data() + pos + 10)});
            }
            pos += length;
        }
    }
    return entries;
}

Platform PlatformDetector::detect(MediaSource& source) {
    PlatformDetector detector(source);
    if (source.kind() == MediaKind::GdRom)
        return Platform::Dreamcast;
    try {
        if (const auto first = detector._sector(0); first && startsWith(*first, 0, "SEGA SEGASATURN "))
            return Platform::Saturn;
        // ISO 9660 keeps its primary volume descriptor in sector 16, with type 1 followed by
        // "CD001". The system identifier tested below starts at byte 8.
        const auto volume = detector._sector(16);
        if (!volume || (*volume)[0] != 1 || !startsWith(*volume, 1, "CD001"))
            return Platform::Unknown;
        const auto entries = detector._rootEntries(*volume);
        const auto find = [&entries](std::string_view name) {
            return std::find_if(entries.begin(), entries.end(), [name](const Entry& e) { return e.name == name; });
        };
        if (startsWith(*volume, 8, "PSP GAME") || find("UMD_DATA.BIN") != entries.end() ||
            find("PSP_GAME") != entries.end())
            return Platform::Psp;
        const bool playstation = startsWith(*volume, 8, "PLAYSTATION");
        const auto license = detector._sector(4);
        // The licence text in sector 4 can stand in for a missing system identifier.
        if (!playstation && !(license && contains(*license, "Sony Computer Entertainment")))
            return Platform::Unknown;
        if (const auto config = find("SYSTEM.CNF"); config != entries.end()) {
            // A PlayStation 2 disc names its program with BOOT2 in this file, where the first
            // PlayStation uses BOOT. Just the file's first sector is searched.
            if (const auto text = detector._sector(config->lba); text && contains(*text, "BOOT2"))
                return Platform::PlayStation2;
        }
        // Without BOOT2 the medium decides, since the first PlayStation had no DVD games.
        return source.kind() == MediaKind::Dvd ? Platform::PlayStation2 : Platform::PlayStation;
    } catch (...) {
        // Detection is a hint; unreadable sectors only mean "unknown".
        return Platform::Unknown;
    }
}

const char* PlatformDetector::name(Platform platform) {
    switch (platform) {
    case Platform::PlayStation:
        return "PlayStation";
    case Platform::PlayStation2:
        return "PlayStation 2";
    case Platform::Psp:
        return "PSP";
    case Platform::Dreamcast:
        return "Dreamcast";
    case Platform::Saturn:
        return "Saturn";
    case Platform::Unknown:
        break;
    }
    // Also reached by a value outside the enum.
    return "unknown";
}

} // namespace tessaly
