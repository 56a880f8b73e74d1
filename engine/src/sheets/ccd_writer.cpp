/*
 * Builds the text of a CCD sheet from a CD's track table. A disc map supplies each track's place
 * among the stored sectors, and that one set of positions feeds both the TOC entries and the
 * [TRACK] sections, so the two agree. TOC entries are numbered from 0: three lead-in records
 * first, then one per track in table order.
 */
#include "sheets/ccd_writer.h"

#include "cd/cd_disc_map.h"

#include <cstdio>

namespace tessaly {

namespace {

constexpr const char* eol = "\r\n";

std::string hexByte(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

// One lead-in TOC record; `minute`, `second`, `frame` are its PMin, PSec, PFrame.
std::string entry(int number, int point, int control, int minute, int second, int frame) {
    // Computed for the A0 and A1 records too, although their minute is a track number: track 1
    // with disc type 32 gives (60 + 32) * 75 - 150 = 6750.
    const int plba = (minute * 60 + second) * 75 + frame - 150;
    std::string out = "[Entry " + std::to_string(number) + "]" + eol;
    out += std::string("Session=1") + eol + "Point=" + hexByte(point) + eol + "ADR=0x01" + eol +
           "Control=" + hexByte(control) + eol + "TrackNo=0" + eol + "AMin=0" + eol + "ASec=0" + eol + "AFrame=0" +
           eol + "ALBA=-150" + eol + "Zero=0" + eol;
    out += "PMin=" + std::to_string(minute) + eol + "PSec=" + std::to_string(second) + eol +
           "PFrame=" + std::to_string(frame) + eol + "PLBA=" + std::to_string(plba) + eol;
    return out;
}

// Adds the 150 sectors that precede sector 0 and splits the sum into a time. Sector 0 becomes
// 00:02:00, and sector 4350 becomes 4500, or 01:00:00; entry() subtracts the 150 again for PLBA.
std::string positionEntry(int number, int point, int control, uint64_t sector) {
    const uint64_t absolute = sector + 150;
    return entry(number, point, control, static_cast<int>(absolute / 4500), static_cast<int>(absolute / 75 % 60),
                 static_cast<int>(absolute % 75));
}

// Any data type other than the two Mode 1 ones counts as Mode 2.
int modeNumber(const CdTrack& track) {
    if (track.isAudio())
        return 0;
    const bool mode2 = track.type != CdTrackType::Mode1 && track.type != CdTrackType::Mode1Raw;
    return mode2 ? 2 : 1;
}

} // namespace

// Needs at least one track, since the first and last are read without a test.
std::string CcdWriter::write(const CdToc& toc, const std::vector<uint8_t>& controls,
                             const std::optional<std::string>& catalog) {
    const auto& tracks = toc.tracks();
    const CdDiscMap map(toc);
    // A track beyond the end of `controls` gets 0 for audio or 4 for data, so an empty vector is
    // valid.
    const auto control = [&](size_t i) -> int {
        return i < controls.size() ? controls[i] : (tracks[i].isAudio() ? 0 : 4);
    };
    // One Mode 2 track is enough to mark the whole disc as XA in the A0 record.
    bool mode2 = false;
    for (const CdTrack& track : tracks)
        mode2 = mode2 || modeNumber(track) == 2;

    std::string out = std::string("[CloneCD]") + eol + "Version=3" + eol + "[Disc]" + eol;
    // Must equal the number of [Entry] sections below: the three lead-in records plus the tracks.
    out += "TocEntries=" + std::to_string(tracks.size() + 3) + eol + "Sessions=1" + eol + "DataTracksScrambled=0" +
           eol + "CDTextLength=0" + eol;
    if (catalog)
        out += "CATALOG=" + *catalog + eol;
    out += std::string("[Session 1]") + eol + "PreGapMode=" + std::to_string(modeNumber(tracks.front())) + eol +
           "PreGapSubC=0" + eol;
    // A0 carries the first track and the disc type (32: CD-ROM XA), A1 the last track, A2 the lead-out.
    out += entry(0, 0xA0, control(0), tracks.front().number, mode2 ? 32 : 0, 0);
    out += entry(1, 0xA1, control(tracks.size() - 1), tracks.back().number, 0, 0);
    out += positionEntry(2, 0xA2, control(tracks.size() - 1), map.sectorCount());
    for (size_t i = 0; i < tracks.size(); ++i) {
        // The map's tracks are read with the same index as the table's.
        const CdDiscMap::Track& place = map.tracks()[i];
        out += positionEntry(static_cast<int>(i + 3), tracks[i].number, control(i),
                             place.firstSector + place.storedPregap);
    }
    for (size_t i = 0; i < tracks.size(); ++i) {
        const CdDiscMap::Track& place = map.tracks()[i];
        out += "[TRACK " + std::to_string(tracks[i].number) + "]" + eol;
        out += "MODE=" + std::to_string(modeNumber(tracks[i])) + eol;
        // Without a stored pregap both indexes would name the same sector, so only INDEX 1 is
        // written.
        if (place.storedPregap > 0)
            out += "INDEX 0=" + std::to_string(place.firstSector) + eol;
        out += "INDEX 1=" + std::to_string(place.firstSector + place.storedPregap) + eol;
    }
    return out;
}

} // namespace tessaly
