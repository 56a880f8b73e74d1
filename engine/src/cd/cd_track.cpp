#include "cd/cd_track.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tessaly {

namespace {

struct TypeInfo {
    CdTrackType type;
    const char* metadata;
    const char* cue;
    uint32_t size;
};

constexpr std::array<TypeInfo, 8> typeTable{{
    {CdTrackType::Mode1, "MODE1", "MODE1/2048", 2048},
    {CdTrackType::Mode1Raw, "MODE1_RAW", "MODE1/2352", 2352},
    {CdTrackType::Mode2, "MODE2", "MODE2/2336", 2336},
    {CdTrackType::Mode2Form1, "MODE2_FORM1", "MODE2/2048", 2048},
    {CdTrackType::Mode2Form2, "MODE2_FORM2", "MODE2/2324", 2324},
    {CdTrackType::Mode2FormMix, "MODE2_FORM_MIX", "MODE2/2336", 2336},
    {CdTrackType::Mode2Raw, "MODE2_RAW", "MODE2/2352", 2352},
    {CdTrackType::Audio, "AUDIO", "AUDIO", 2352},
}};

const TypeInfo& info(CdTrackType type) {
    return typeTable[static_cast<size_t>(type)];
}

std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

} // namespace

uint32_t CdTrack::dataSize(CdTrackType type) {
    return info(type).size;
}

uint32_t CdTrack::subcodeSize(CdSubcodeType type) {
    return type == CdSubcodeType::None ? 0 : 96;
}

const char* CdTrack::metadataName(CdTrackType type) {
    return info(type).metadata;
}

const char* CdTrack::metadataName(CdSubcodeType type) {
    switch (type) {
    case CdSubcodeType::Rw:
        return "RW";
    case CdSubcodeType::RwRaw:
        return "RW_RAW";
    case CdSubcodeType::None:
        break;
    }
    return "NONE";
}

std::optional<CdTrackType> CdTrack::typeFromMetadataName(std::string_view name) {
    for (const TypeInfo& entry : typeTable)
        if (name == entry.metadata)
            return entry.type;
    return std::nullopt;
}

CdSubcodeType CdTrack::subcodeFromMetadataName(std::string_view name) {
    if (name == "RW")
        return CdSubcodeType::Rw;
    if (name == "RW_RAW")
        return CdSubcodeType::RwRaw;
    return CdSubcodeType::None;
}

const char* CdTrack::cueName(CdTrackType type) {
    return info(type).cue;
}

std::optional<CdTrackType> CdTrack::typeFromCueName(std::string_view name) {
    // Only the types a disc image sheet carries in practice; cooked mode 2 variants have no dependable layout.
    const std::string key = upper(name);
    if (key == "MODE1/2048")
        return CdTrackType::Mode1;
    if (key == "MODE1/2352")
        return CdTrackType::Mode1Raw;
    if (key == "MODE2/2336")
        return CdTrackType::Mode2;
    if (key == "MODE2/2352")
        return CdTrackType::Mode2Raw;
    if (key == "AUDIO")
        return CdTrackType::Audio;
    return std::nullopt;
}

} // namespace tessaly
