/*
 * Turns a CHD's track metadata into a list of tracks and back into text. fromMetadata() asks the
 * caller's lookup for one text entry per track, parses each with parseText(), and falls back to a
 * single binary table when there are no text entries. _layOut() then computes where each track
 * starts among the CHD's frames, and has to run whenever the track list is set. For writing,
 * metadataTag() and metadataTexts() belong together: both follow the same GD-ROM flag.
 */
#include "cd/cd_toc.h"

#include "codecs/fourcc.h"
#include "util/error.h"

#include <charconv>
#include <cstring>
#include <map>

namespace tessaly {

namespace {

// CHCD holds all tracks in one binary table; each of the other tags holds one track per entry, as
// text.
constexpr uint32_t tagChcd = makeFourcc("CHCD");
constexpr uint32_t tagChtr = makeFourcc("CHTR");
constexpr uint32_t tagCht2 = makeFourcc("CHT2");
constexpr uint32_t tagChgt = makeFourcc("CHGT");
constexpr uint32_t tagChgd = makeFourcc("CHGD");

// More frames than any disc holds (99 minutes); keeps arithmetic on hostile values far from overflow.
constexpr uint32_t maxFrames = 100u * 60 * 75 * 10;

Error badTrack(int index, const std::string& what) {
    return Error(ErrorCode::Corrupt, "Track metadata " + std::to_string(index + 1) + " is invalid (" + what + ")");
}

// "KEY:value" words separated by blanks; the text may end with NUL bytes.
std::map<std::string, std::string, std::less<>> splitFields(const std::vector<uint8_t>& data) {
    std::string text(data.begin(), data.end());
    if (const size_t nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    std::map<std::string, std::string, std::less<>> fields;
    size_t pos = 0;
    while (pos < text.size()) {
        // For the last word find() gives npos, which min() turns into the text's end; pos then
        // passes the end and the loop stops.
        const size_t end = std::min(text.find(' ', pos), text.size());
        const std::string word = text.substr(pos, end - pos);
        // Only the first colon splits, and words without one are dropped, among them the empty
        // words between repeated blanks. When a key occurs twice, emplace keeps the first value.
        if (const size_t colon = word.find(':'); colon != std::string::npos)
            fields.emplace(word.substr(0, colon), word.substr(colon + 1));
        pos = end + 1;
    }
    return fields;
}

// An absent optional field counts as 0, but one that is present must be a whole decimal number: an
// empty value, a sign or trailing characters throw. The limit of 4500000 applies to each number
// read here, so the cast to 32 bits loses nothing.
uint32_t numberField(const std::map<std::string, std::string, std::less<>>& fields, std::string_view key, bool required,
                     int index) {
    const auto it = fields.find(key);
    if (it == fields.end()) {
        if (required)
            throw badTrack(index, std::string("no ") + std::string(key));
        return 0;
    }
    uint64_t value = 0;
    const std::string& text = it->second;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > maxFrames)
        throw badTrack(index, std::string(key) + " " + text);
    return static_cast<uint32_t>(value);
}

// TRACK, TYPE and FRAMES must be present. The ranges that concern a track as a whole, such as its
// number and its pad against its frames, are checked by fromMetadata().
CdTrack parseText(const std::vector<uint8_t>& data, int index) {
    const auto fields = splitFields(data);
    CdTrack track;
    track.number = static_cast<int>(numberField(fields, "TRACK", true, index));
    const auto typeIt = fields.find("TYPE");
    const auto type = typeIt == fields.end() ? std::nullopt : CdTrack::typeFromMetadataName(typeIt->second);
    if (!type)
        throw badTrack(index, "unknown track type");
    track.type = *type;
    if (const auto it = fields.find("SUBTYPE"); it != fields.end())
        track.subcode = CdTrack::subcodeFromMetadataName(it->second);
    track.frames = numberField(fields, "FRAMES", true, index);
    track.pad = numberField(fields, "PAD", false, index);
    track.pregap = numberField(fields, "PREGAP", false, index);
    track.postgap = numberField(fields, "POSTGAP", false, index);
    if (const auto it = fields.find("PGTYPE"); it != fields.end()) {
        std::string_view name = it->second;
        // The V prefix says that the pregap's frames are stored with the track: PGTYPE:VAUDIO sets
        // pregapStored and leaves AUDIO as the type name to look up. Unlike TYPE, an unknown name
        // here falls back to Mode1 instead of throwing.
        if (!name.empty() && name.front() == 'V') {
            track.pregapStored = true;
            name.remove_prefix(1);
        }
        track.pregapType = CdTrack::typeFromMetadataName(name).value_or(CdTrackType::Mode1);
    }
    if (const auto it = fields.find("PGSUB"); it != fields.end())
        track.pregapSubcode = CdTrack::subcodeFromMetadataName(it->second);
    return track;
}

// The index counts 32-bit words, not bytes, and the caller must have checked that the data reaches
// that far. memcpy avoids an unaligned access.
uint32_t word(const std::vector<uint8_t>& data, size_t index, bool swap) {
    uint32_t value = 0;
    std::memcpy(&value, data.data() + index * 4, 4);
    // The legacy TOC was written in the writer's byte order; a count above 99 means the other order.
    if (swap)
        value = __builtin_bswap32(value);
    return value;
}

// The table is a count word followed by six words per track, of which words 0, 1 and 4 (type,
// subcode, frames) are used. Two tracks need 4 + 2 * 24 = 52 bytes, and the second track's entry
// starts at word 7.
std::vector<CdTrack> parseBinaryToc(const std::vector<uint8_t>& data) {
    constexpr size_t slotWords = 6;
    if (data.size() < 4)
        throw Error(ErrorCode::Corrupt, "Track metadata is invalid (legacy table too short)");
    bool swap = false;
    uint32_t count = word(data, 0, false);
    // The two orders cannot be confused: a count of 1 read the wrong way round is 0x01000000, far
    // above the limit. Zero reads the same in both and is refused below.
    if (count > CdToc::maxTracks) {
        swap = true;
        count = word(data, 0, true);
    }
    if (count == 0 || count > CdToc::maxTracks || data.size() < 4 + size_t(count) * slotWords * 4)
        throw Error(ErrorCode::Corrupt, "Track metadata is invalid (legacy table)");
    std::vector<CdTrack> tracks;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t base = 1 + i * slotWords;
        const uint32_t type = word(data, base, swap);
        const uint32_t subcode = word(data, base + 1, swap);
        const uint32_t frames = word(data, base + 4, swap);
        // Checked before the cast below, so that no number above Audio becomes a CdTrackType.
        if (type > static_cast<uint32_t>(CdTrackType::Audio) || frames > maxFrames)
            throw badTrack(static_cast<int>(i), "legacy table entry");
        CdTrack track;
        track.number = static_cast<int>(i + 1);
        track.type = static_cast<CdTrackType>(type);
        // An unknown subcode number is read as no subcode rather than refused.
        track.subcode = subcode <= 2 ? static_cast<CdSubcodeType>(subcode) : CdSubcodeType::None;
        track.frames = frames;
        tracks.push_back(track);
    }
    return tracks;
}

} // namespace

CdToc::CdToc(std::vector<CdTrack> tracks, bool gdrom) : _tracks(std::move(tracks)), _gdrom(gdrom) {
    _layOut();
}

// Reads entries from index 0 up to the first index that has none under any of the tags, so a gap
// ends the list. Gives nullopt when there is no track metadata at all, and throws when an entry is
// present but malformed.
std::optional<CdToc> CdToc::fromMetadata(const MetadataLookup& lookup) {
    CdToc toc;
    for (uint32_t index = 0; index < maxTracks; ++index) {
        // The legacy tags first, as the reference reader looks them up.
        std::optional<std::vector<uint8_t>> data = lookup(tagChtr, index);
        if (!data)
            data = lookup(tagCht2, index);
        // The assignments inside the conditions are intended: each tag is looked up only when the
        // ones before it found nothing, and data keeps the first hit. A hit under CHGT sets
        // legacyGd and gdrom; one under CHGD sets gdrom alone.
        const bool legacyGd = !data && (data = lookup(tagChgt, index)).has_value();
        const bool gdrom = legacyGd || (!data && (data = lookup(tagChgd, index)).has_value());
        if (!data)
            break;
        CdTrack track = parseText(*data, static_cast<int>(index));
        if (track.number < 1 || track.number > maxTracks)
            throw badTrack(static_cast<int>(index), "track number " + std::to_string(track.number));
        // Pad frames are counted within the track's frames, so frames less pad must not fall below
        // zero.
        if (track.pad > track.frames)
            throw badTrack(static_cast<int>(index), "more pad frames than frames");
        // A stored pregap may outrun its track: a sheet whose INDEX 01 lies past the end of its file makes one.
        toc._gdrom = toc._gdrom || gdrom;
        // One entry is enough to set either flag for the whole disc; later entries do not clear
        // it.
        toc._audioLittleEndian = toc._audioLittleEndian || legacyGd;
        toc._tracks.push_back(track);
    }
    if (toc._tracks.empty()) {
        // Consulted only when no text entry was found. The binary table leaves both GD-ROM flags
        // unset.
        const auto binary = lookup(tagChcd, 0);
        if (!binary)
            return std::nullopt;
        toc._tracks = parseBinaryToc(*binary);
    }
    // The tracks were added to a default-constructed object, so the layout that the public
    // constructor computes has to be made here.
    toc._layOut();
    return toc;
}

// Rebuilds the starts from nothing, so calling it again is harmless. Each track takes its frames
// plus its padding: after a first track of 1001 frames, the second starts at 1001 +
// paddingFrames(1001). The sum is 64 bits wide, as many tracks at the frame limit add up.
void CdToc::_layOut() {
    _chdStarts.clear();
    _totalChdFrames = 0;
    for (const CdTrack& track : _tracks) {
        _chdStarts.push_back(_totalChdFrames);
        _totalChdFrames += uint64_t(track.frames) + paddingFrames(track.frames);
    }
}

// Only the newer tags are written: tracks read under CHTR or from the binary table go out as CHT2,
// and those read under CHGT as CHGD.
uint32_t CdToc::metadataTag() const {
    return _gdrom ? tagChgd : tagCht2;
}

// Writes the fields that parseText() reads. PAD appears only for a GD-ROM, and its absence reads
// back as 0.
std::string CdToc::metadataText(const CdTrack& track, bool gdrom) {
    std::string text = "TRACK:" + std::to_string(track.number) + " TYPE:" + CdTrack::metadataName(track.type) +
                       " SUBTYPE:" + CdTrack::metadataName(track.subcode) + " FRAMES:" + std::to_string(track.frames);
    if (gdrom)
        text += " PAD:" + std::to_string(track.pad);
    text += " PREGAP:" + std::to_string(track.pregap) + " PGTYPE:";
    // The V prefix is left out for a GD-ROM, so pregapStored does not survive a round trip through
    // its text.
    if (track.pregapStored && !gdrom)
        text += "V";
    text += CdTrack::metadataName(track.pregapType);
    text += std::string(" PGSUB:") + CdTrack::metadataName(track.pregapSubcode) +
            " POSTGAP:" + std::to_string(track.postgap);
    return text;
}

// One text per track in list order, so a text's position is its metadata index.
std::vector<std::string> CdToc::metadataTexts() const {
    std::vector<std::string> texts;
    for (const CdTrack& track : _tracks)
        texts.push_back(metadataText(track, _gdrom));
    return texts;
}

} // namespace tessaly
