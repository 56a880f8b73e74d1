#pragma once

namespace tessaly {

enum class MediaKind { Cd, GdRom, Dvd, HardDisk, Raw, AudioVideo };

// "CD-ROM", "GD-ROM", "DVD", "Hard disk", "Raw", "A/V (laserdisc)": the words records and summaries use.
inline const char* mediaKindName(MediaKind kind) {
    switch (kind) {
    case MediaKind::Cd:
        return "CD-ROM";
    case MediaKind::GdRom:
        return "GD-ROM";
    case MediaKind::Dvd:
        return "DVD";
    case MediaKind::HardDisk:
        return "Hard disk";
    case MediaKind::AudioVideo:
        return "A/V (laserdisc)";
    case MediaKind::Raw:
        break;
    }
    return "Raw";
}

inline bool isDisc(MediaKind kind) {
    return kind == MediaKind::Cd || kind == MediaKind::GdRom;
}

} // namespace tessaly
