/*
 * Generates a small two-track disc, data then audio with a pregap, in memory and writes it as
 * .ccd, .img and .sub files or as a cue with raw subcode in the .bin. The sheets, the image and
 * the subchannel all derive from the same frame counts, so a change to those moves every part
 * together. The subchannel builder takes each sector's Q from `q`, and the raw variant interleaves
 * that same data behind each sector.
 */
#include "clonecd_files.h"

#include "cd/subchannel.h"
#include "disc_images.h"
#include "test_files.h"

#include <cstdio>

namespace tessaly::fixture {

namespace {

// 4500 frames a minute and 75 a second: 200 frames give 00:02:50.
std::string msf(uint32_t frames) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", frames / 4500, frames / 75 % 60, frames % 75);
    return text;
}

// Two decimal digits in one byte, 42 as 0x42; values above 99 do not fit.
uint8_t bcd(uint32_t value) {
    return uint8_t((value / 10) << 4 | value % 10);
}

void msfBcd(uint8_t* out, uint32_t frames) {
    out[0] = bcd(frames / 4500);
    out[1] = bcd(frames / 75 % 60);
    out[2] = bcd(frames % 75);
}

// Takes the position with the 150-frame lead included: 150 gives PMin 0, PSec 2, PFrame 0 and PLBA
// 0. The cast to int comes before the subtraction so that smaller values turn negative instead of
// wrapping.
std::string entry(int number, const char* point, int control, uint32_t plbaPlus150) {
    return "[Entry " + std::to_string(number) + "]\r\nSession=1\r\nPoint=" + point + "\r\nADR=0x01\r\nControl=0x0" +
           std::to_string(control) + "\r\nTrackNo=0\r\nAMin=0\r\nASec=0\r\nAFrame=0\r\nALBA=-150\r\nZero=0\r\nPMin=" +
           std::to_string(plbaPlus150 / 4500) + "\r\nPSec=" + std::to_string(plbaPlus150 / 75 % 60) +
           "\r\nPFrame=" + std::to_string(plbaPlus150 % 75) + "\r\nPLBA=" + std::to_string(int(plbaPlus150) - 150) +
           "\r\n";
}

} // namespace

std::vector<uint8_t> CloneCdFiles::img() {
    std::vector<uint8_t> out = DiscImages::mode1(0, dataFrames, 31);
    // The pregap is part of the audio data, so the image has bytes for every sector the sheets
    // count.
    const auto audio = DiscImages::audio(pregapFrames + audioFrames, 32);
    out.insert(out.end(), audio.begin(), audio.end());
    return out;
}

std::vector<uint8_t> CloneCdFiles::q(uint32_t sector) {
    const bool data = sector < dataFrames;
    const bool pregap = !data && sector < dataFrames + pregapFrames;
    const uint32_t index1 = data ? 0 : dataFrames + pregapFrames;
    std::vector<uint8_t> q(12, 0);
    q[0] = data ? 0x41 : 0x01;
    q[1] = data ? 0x01 : 0x02;
    q[2] = pregap ? 0 : 1;
    // Relative time counts down through the pregap, from pregapFrames at its first sector to 1 at
    // its last, then up from 0 at index 1.
    msfBcd(&q[3], pregap ? index1 - sector : sector - index1);
    // Absolute time starts two seconds in: sector 0 is 00:02:00.
    msfBcd(&q[7], sector + 150);
    // Last, because the CRC covers the bytes filled in above.
    Subchannel::storeQCrc(q.data(), Subchannel::qCrc(q.data()));
    return q;
}

// Stores each sector's 96 bytes channel by channel: P in bytes 0 to 11, Q in 12 to 23, R to W in
// the rest.
std::vector<uint8_t> CloneCdFiles::sub(bool protection) {
    std::vector<uint8_t> out(size_t(sectors) * 96);
    for (uint32_t s = 0; s < sectors; ++s) {
        uint8_t* sub = out.data() + size_t(s) * 96;
        const bool pregap = s >= dataFrames && s < dataFrames + pregapFrames;
        for (int i = 0; i < 12; ++i)
            sub[i] = pregap ? 0xFF : 0x00;
        // Qualified because the local `q` already hides the function in its own initializer.
        const auto q = CloneCdFiles::q(s);
        std::copy(q.begin(), q.end(), sub + 12);
        for (int i = 24; i < 96; ++i)
            sub[i] = uint8_t(s * 7 + i * 13);
        if (protection && s == protectedSector) {
            // The absolute minute's bit 4 flipped, the CRC recomputed and spoiled.
            sub[12 + 7] ^= 0x10;
            // Flipping one bit of the recomputed CRC leaves it wrong for the changed bytes too.
            Subchannel::storeQCrc(sub + 12, Subchannel::qCrc(sub + 12) ^ 0x0080);
        }
    }
    return out;
}

std::string CloneCdFiles::ccd(bool index0) {
    std::string text = "[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=5\r\nSessions=1\r\nDataTracksScrambled=0\r\n"
                       "CDTextLength=0\r\n[Session 1]\r\nPreGapMode=1\r\nPreGapSubC=0\r\n";
    // For 0xa0 and 0xa1 the minute field holds the first and last track number, hence 1 and 2
    // whole minutes; 0xa2 is the lead-out position.
    text += entry(0, "0xa0", 4, 1 * 4500);
    text += entry(1, "0xa1", 0, 2 * 4500);
    text += entry(2, "0xa2", 0, sectors + 150);
    text += entry(3, "0x01", 4, 150);
    text += entry(4, "0x02", 0, dataFrames + pregapFrames + 150);
    text += "[TRACK 1]\r\nMODE=1\r\nINDEX 1=0\r\n[TRACK 2]\r\nMODE=0\r\n";
    if (index0)
        text += "INDEX 0=" + std::to_string(dataFrames) + "\r\n";
    // Counted from the start of the image, without the 150 frames the TOC entries include.
    text += "INDEX 1=" + std::to_string(dataFrames + pregapFrames) + "\r\n";
    return text;
}

std::string CloneCdFiles::cue(const std::string& file, bool rawRw) {
    const std::string sub = rawRw ? " RW_RAW" : "";
    return "FILE \"" + file + "\" BINARY\n  TRACK 01 MODE1/2352" + sub + "\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO" +
           sub + "\n    INDEX 00 " + msf(dataFrames) + "\n    INDEX 01 " + msf(dataFrames + pregapFrames) + "\n";
}

void CloneCdFiles::write(const std::filesystem::path& folder, const std::string& name, bool withSub, bool index0) {
    writeText(folder / (name + ".ccd"), ccd(index0));
    writeFile(folder / (name + ".img"), img());
    if (withSub)
        writeFile(folder / (name + ".sub"), sub());
}

void CloneCdFiles::writeRawRw(const std::filesystem::path& folder, const std::string& name) {
    const auto sectorsBytes = img();
    const auto subBytes = sub();
    std::vector<uint8_t> out;
    for (uint32_t s = 0; s < sectors; ++s) {
        // Each sector becomes 2352 + 96 = 2448 bytes, matching the RW_RAW tracks in the cue.
        out.insert(out.end(), sectorsBytes.begin() + size_t(s) * 2352, sectorsBytes.begin() + size_t(s + 1) * 2352);
        uint8_t raw[96];
        Subchannel::interleave(subBytes.data() + size_t(s) * 96, raw);
        out.insert(out.end(), raw, raw + 96);
    }
    writeFile(folder / (name + ".bin"), out);
    writeText(folder / (name + ".cue"), cue(name + ".bin", true));
}

} // namespace tessaly::fixture
