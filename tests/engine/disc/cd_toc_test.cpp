/*
 * Feeds hand-made metadata to CdToc::fromMetadata and checks the tracks, frame layout and texts
 * that come back. A map keyed by tag and index plays the part of a CHD's metadata: textEntries
 * fills it from track texts, and tocFrom hands the reader a lookup into it. The tag under which an
 * entry is found decides how its bytes are read. An empty map gives no TOC, while a malformed text
 * throws Error.
 */
#include "cd/cd_toc.h"

#include "codecs/fourcc.h"
#include "util/error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace tessaly {
namespace {

using Entries = std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>>;

// Stored texts end in a zero byte, which the reader must drop: metadataTexts() is compared with
// strings that lack it.
std::vector<uint8_t> textData(const std::string& text) {
    std::vector<uint8_t> data(text.begin(), text.end());
    data.push_back(0);
    return data;
}

std::optional<CdToc> tocFrom(const Entries& entries) {
    // A key that is not in the map yields nullopt, the answer both for an absent tag and for an
    // index past the last track.
    return CdToc::fromMetadata([&entries](uint32_t tag, uint32_t index) -> std::optional<std::vector<uint8_t>> {
        const auto it = entries.find({tag, index});
        if (it == entries.end())
            return std::nullopt;
        return it->second;
    });
}

// Indexes count from 0 and TRACK numbers from 1, so TRACK:1 sits at index 0.
Entries textEntries(const char* tag, const std::vector<std::string>& texts) {
    Entries entries;
    for (size_t i = 0; i < texts.size(); ++i)
        entries[{fourccFromName(tag), uint32_t(i)}] = textData(texts[i]);
    return entries;
}

// Texts the reference tool wrote for sheets of every kind of pregap and for a GD-ROM.
const std::vector<std::string> cdTexts = {
    "TRACK:1 TYPE:MODE2_RAW SUBTYPE:NONE FRAMES:1000 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0",
    "TRACK:2 TYPE:AUDIO SUBTYPE:NONE FRAMES:525 PREGAP:150 PGTYPE:VAUDIO PGSUB:NONE POSTGAP:0",
    "TRACK:3 TYPE:AUDIO SUBTYPE:NONE FRAMES:300 PREGAP:150 PGTYPE:MODE1 PGSUB:NONE POSTGAP:75",
    "TRACK:4 TYPE:AUDIO SUBTYPE:NONE FRAMES:25 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0",
};
// FRAMES includes PAD: track 2 has 44548 - 44247 = 301 frames in its file. The first two tracks
// fill 452 + 44548 = 45000 frames, so track 3 starts at 45000, where a GD-ROM's high-density area
// begins.
const std::vector<std::string> gdTexts = {
    "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:452 PAD:150 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0",
    "TRACK:2 TYPE:AUDIO SUBTYPE:NONE FRAMES:44548 PAD:44247 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0",
    "TRACK:3 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:203 PAD:0 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0",
};

TEST(CdToc, ReadsAndRewritesTrackTextsByteForByte) {
    const auto cd = tocFrom(textEntries("CHT2", cdTexts));
    ASSERT_TRUE(cd);
    EXPECT_FALSE(cd->isGdrom());
    EXPECT_EQ(cd->metadataTag(), makeFourcc("CHT2"));
    EXPECT_EQ(cd->metadataTexts(), cdTexts);
    // Tracks 2 and 3 both have PREGAP:150. The V in PGTYPE:VAUDIO says the pregap's frames are
    // stored with the track; track 3's plain MODE1 says they are not.
    const CdTrack& second = cd->tracks()[1];
    EXPECT_EQ(second.type, CdTrackType::Audio);
    EXPECT_TRUE(second.pregapStored);
    EXPECT_EQ(second.pregapType, CdTrackType::Audio);
    EXPECT_FALSE(cd->tracks()[2].pregapStored);
    EXPECT_EQ(cd->tracks()[2].postgap, 75u);

    const auto gd = tocFrom(textEntries("CHGD", gdTexts));
    ASSERT_TRUE(gd);
    EXPECT_TRUE(gd->isGdrom());
    EXPECT_FALSE(gd->audioLittleEndian());
    EXPECT_EQ(gd->metadataTexts(), gdTexts);
    EXPECT_EQ(gd->tracks()[1].fileFrames(), 301u);
}

TEST(CdToc, LaysTracksOutOnFourFrameBoundaries) {
    const auto toc = tocFrom(textEntries(
        "CHT2", {"TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:301 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0",
                 "TRACK:2 TYPE:AUDIO SUBTYPE:NONE FRAMES:650 PREGAP:150 PGTYPE:VAUDIO PGSUB:NONE POSTGAP:0",
                 "TRACK:3 TYPE:AUDIO SUBTYPE:NONE FRAMES:483 PREGAP:150 PGTYPE:VAUDIO PGSUB:NONE POSTGAP:0"}));
    ASSERT_TRUE(toc);
    // Starts are multiples of four: 301 rounds up to 304, 304 + 650 = 954 to 956, and 956 + 483 =
    // 1439 to 1440. The stored pregaps are already counted in FRAMES, so they add nothing.
    EXPECT_EQ(toc->chdFrameStart(0), 0u);
    EXPECT_EQ(toc->chdFrameStart(1), 304u);
    EXPECT_EQ(toc->chdFrameStart(2), 956u);
    // The reference tool's file for this disc holds 1,440 units.
    EXPECT_EQ(toc->totalChdFrames(), 1440u);
}

TEST(CdToc, ReadsLegacyEntries) {
    // CHTR lacks the pregap fields; CHGT marks little-endian audio.
    const auto chtr = tocFrom(textEntries("CHTR", {"TRACK:1 TYPE:MODE1 SUBTYPE:RW_RAW FRAMES:100"}));
    ASSERT_TRUE(chtr);
    EXPECT_EQ(chtr->tracks()[0].type, CdTrackType::Mode1);
    EXPECT_EQ(chtr->tracks()[0].subcode, CdSubcodeType::RwRaw);
    EXPECT_EQ(chtr->metadataTexts()[0],
              "TRACK:1 TYPE:MODE1 SUBTYPE:RW_RAW FRAMES:100 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0");
    const auto chgt = tocFrom(textEntries("CHGT", gdTexts));
    ASSERT_TRUE(chgt);
    EXPECT_TRUE(chgt->isGdrom());
    EXPECT_TRUE(chgt->audioLittleEndian());

    // The reader has to work out the table's byte order itself: host order and its reverse must
    // give the same tracks.
    for (const bool swapped : {false, true}) {
        // One word for the track count, then 99 slots of six words. Track 1's slot starts at word
        // 1 and track 2's at 1 + 6 = 7; words not put stay zero.
        std::vector<uint8_t> binary(4 + 99 * 24);
        const auto put = [&](size_t word, uint32_t value) {
            if (swapped)
                value = __builtin_bswap32(value);
            std::memcpy(binary.data() + word * 4, &value, 4);
        };
        put(0, 2);
        put(1, 1), put(2, 2), put(3, 2352), put(4, 0), put(5, 4000);
        put(7, 7), put(8, 2), put(9, 2352), put(10, 0), put(11, 1234);
        Entries entries;
        entries[{makeFourcc("CHCD"), 0}] = binary;
        const auto chcd = tocFrom(entries);
        ASSERT_TRUE(chcd) << swapped;
        ASSERT_EQ(chcd->tracks().size(), 2u);
        EXPECT_EQ(chcd->tracks()[0].type, CdTrackType::Mode1Raw);
        EXPECT_EQ(chcd->tracks()[0].frames, 4000u);
        EXPECT_EQ(chcd->tracks()[1].type, CdTrackType::Audio);
        EXPECT_EQ(chcd->tracks()[1].frames, 1234u);
    }
    EXPECT_FALSE(tocFrom({}));
}

TEST(CdToc, RefusesTrackTextsThatDescribeNoDisc) {
    const std::vector<std::string> bad = {
        "TRACK:1 TYPE:MODE3 SUBTYPE:NONE FRAMES:10",        "TRACK:0 TYPE:AUDIO SUBTYPE:NONE FRAMES:10",
        "TRACK:100 TYPE:AUDIO SUBTYPE:NONE FRAMES:10",      "TRACK:1 TYPE:AUDIO SUBTYPE:NONE",
        "TRACK:1 TYPE:AUDIO SUBTYPE:NONE FRAMES:-5",        "TRACK:1 TYPE:AUDIO SUBTYPE:NONE FRAMES:99999999999",
        "TRACK:1 TYPE:AUDIO SUBTYPE:NONE FRAMES:10 PAD:11",
    };
    // Each text is stored alone at index 0 and the message counts from 1, so "Track metadata 1" is
    // expected even for TRACK:100.
    for (const std::string& text : bad) {
        try {
            tocFrom(textEntries("CHGD", {text}));
            ADD_FAILURE() << text;
        } catch (const Error& error) {
            EXPECT_EQ(error.code(), ErrorCode::Corrupt) << text;
            EXPECT_NE(error.message().find("Track metadata 1"), std::string::npos) << error.message();
        }
    }
}

// A sheet whose INDEX 01 lies past the end of its file makes the reference tool (and our create) store a pregap
// longer than the track; such CHDs exist and must read.
TEST(CdToc, AcceptsAStoredPregapLongerThanItsTrack) {
    const auto toc = tocFrom(textEntries("CHT2", {"TRACK:1 TYPE:AUDIO SUBTYPE:NONE FRAMES:10 PREGAP:20 PGTYPE:VAUDIO "
                                                  "PGSUB:NONE POSTGAP:0"}));
    ASSERT_TRUE(toc);
    // Code that takes a stored pregap off the frame count has to allow for 10 - 20 here.
    EXPECT_EQ(toc->tracks()[0].frames, 10u);
    EXPECT_EQ(toc->tracks()[0].pregap, 20u);
    EXPECT_TRUE(toc->tracks()[0].pregapStored);
}

} // namespace
} // namespace tessaly
