#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

// Track data types in the order of their legacy binary enumeration.
enum class CdTrackType { Mode1, Mode1Raw, Mode2, Mode2Form1, Mode2Form2, Mode2FormMix, Mode2Raw, Audio };

// Subcode kinds in the order of their legacy binary enumeration.
enum class CdSubcodeType { Rw, RwRaw, None };

// One track of a CD or GD-ROM as the track metadata describes it. Frame counts are in 2,448-byte CHD frames;
// `frames` includes a stored pregap and GD-ROM pad frames but not the alignment padding to four frames.
struct CdTrack {
    int number = 0;
    CdTrackType type = CdTrackType::Mode1;
    CdSubcodeType subcode = CdSubcodeType::None;
    uint32_t frames = 0;
    uint32_t pad = 0;
    uint32_t pregap = 0;
    // The pregap's frames are part of `frames` (metadata pregap type with the "V" prefix).
    bool pregapStored = false;
    CdTrackType pregapType = CdTrackType::Mode1;
    CdSubcodeType pregapSubcode = CdSubcodeType::None;
    uint32_t postgap = 0;

    bool isAudio() const { return type == CdTrackType::Audio; }
    uint32_t dataSize() const { return dataSize(type); }
    uint32_t subcodeSize() const { return subcodeSize(subcode); }
    // Frames an extracted track file holds (GD-ROM pad frames are not written).
    uint32_t fileFrames() const { return frames - pad; }

    static uint32_t dataSize(CdTrackType type);
    static uint32_t subcodeSize(CdSubcodeType type);
    // Names used in track metadata ("MODE1_RAW", "RW_RAW").
    static const char* metadataName(CdTrackType type);
    static const char* metadataName(CdSubcodeType type);
    static std::optional<CdTrackType> typeFromMetadataName(std::string_view name);
    // Unknown subcode names mean no subcode.
    static CdSubcodeType subcodeFromMetadataName(std::string_view name);
    // The sheet name written on extract ("MODE1/2352", "AUDIO").
    static const char* cueName(CdTrackType type);
    // Sheet track types accepted on input (case-insensitive): MODE1/2048, MODE1/2352, MODE2/2336, MODE2/2352, AUDIO.
    static std::optional<CdTrackType> typeFromCueName(std::string_view name);
};

} // namespace tessaly
