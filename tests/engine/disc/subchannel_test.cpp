// The subchannel layouts, the Q channel generated from a track list, and the .ccd and .sbi readers' refusals.
#include "cd/cd_toc.h"
#include "cd/q_channel_generator.h"
#include "cd/subchannel.h"
#include "sheets/ccd_sheet.h"
#include "sheets/sbi_file.h"
#include "util/error.h"

#include "../support/clonecd_files.h"

#include <gtest/gtest.h>

#include <random>

namespace tessaly {
namespace {

// Takes int so that characters and hex literals can be mixed without casts; each value is cut to
// its low 8 bits.
std::vector<uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

TEST(Subchannel, InterleavesAsDrivesReturnPw) {
    // P all ones and Q0 = 0x41: the first eight interleaved bytes are 80 C0 80 80 80 80 80 C0.
    uint8_t cooked[96] = {};
    // The cooked form holds 12 bytes per channel, P from byte 0 and Q from byte 12. Each
    // interleaved byte takes one bit of every channel, highest bit first, with P in bit 7 and Q in
    // bit 6. 0x41 is 01000001, so only bytes 1 and 7 gain the 0x40.
    std::fill(cooked, cooked + 12, 0xFF);
    cooked[12] = 0x41;
    uint8_t raw[96];
    Subchannel::interleave(cooked, raw);
    EXPECT_EQ(std::vector<uint8_t>(raw, raw + 8), bytes({0x80, 0xC0, 0x80, 0x80, 0x80, 0x80, 0x80, 0xC0}));

    // The fixed seed makes a failure repeatable. Random bytes also fill channels R to W, which
    // were zero above, so the round trip covers all eight.
    std::mt19937 random(7);
    for (uint8_t& b : cooked)
        b = uint8_t(random());
    uint8_t back[96];
    Subchannel::interleave(cooked, raw);
    Subchannel::deinterleave(raw, back);
    EXPECT_TRUE(std::equal(cooked, cooked + 96, back));
}

TEST(Subchannel, QCrcAndBcd) {
    // Ten bytes of Q data followed by their CRC, high byte first: 0x28, 0x32 reads as 0x2832.
    auto q = bytes({0x41, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x28, 0x32});
    EXPECT_EQ(Subchannel::qCrc(q.data()), 0x2832);
    EXPECT_TRUE(Subchannel::qCrcMatches(q.data()));
    // Flips one bit of the stored CRC and leaves the data as it was.
    q[11] ^= 1;
    EXPECT_FALSE(Subchannel::qCrcMatches(q.data()));
    const uint8_t time[3] = {0x03, 0x08, 0x05};
    // The time is returned as it stands on the disc, 14,105 frames for 03:08:05, without taking
    // off the 150 frames before sector 0.
    EXPECT_EQ(Subchannel::readMsf(time), uint32_t((3 * 60 + 8) * 75 + 5));
    // 0x0A has a low digit above 9, so there is no time to return; reading it as 10 seconds would
    // hide a damaged Q.
    const uint8_t notBcd[3] = {0x03, 0x0A, 0x05};
    EXPECT_FALSE(Subchannel::readMsf(notBcd));
}

TEST(Subchannel, GeneratedQMatchesAPressedDisc) {
    CdTrack data{.number = 1, .type = CdTrackType::Mode1Raw, .frames = fixture::CloneCdFiles::dataFrames};
    // With a stored pregap, frames counts the pregap too, so both lengths are added.
    CdTrack audio{.number = 2,
                  .type = CdTrackType::Audio,
                  .frames = fixture::CloneCdFiles::pregapFrames + fixture::CloneCdFiles::audioFrames,
                  .pregap = fixture::CloneCdFiles::pregapFrames,
                  .pregapStored = true};
    const QChannelGenerator generator(CdToc({data, audio}, false));
    const auto sub = fixture::CloneCdFiles::sub(false);
    for (uint32_t s = 0; s < fixture::CloneCdFiles::sectors; ++s) {
        uint8_t out[96];
        generator.sector(s, out);
        // Only the first 24 bytes are compared, which are P and Q; R to W are left out.
        ASSERT_TRUE(std::equal(out, out + 24, sub.begin() + s * 96)) << "sector " << s;
    }
    // A pregap the sheet only describes moves the later sectors' times.
    audio.frames = fixture::CloneCdFiles::audioFrames;
    // The pregap leaves frames together with the flag. The first audio sector then directly
    // follows the data in the file, yet its address still lies pregapFrames further on.
    audio.pregapStored = false;
    const QChannelGenerator described(CdToc({data, audio}, false));
    EXPECT_EQ(described.map().lbaOfSector(fixture::CloneCdFiles::dataFrames),
              int64_t(fixture::CloneCdFiles::dataFrames + fixture::CloneCdFiles::pregapFrames));
}

// An input the parser must refuse; message need only be a part of the error's text.
struct Refusal {
    const char* name;
    std::string text;
    const char* message;
};

TEST(CcdSheet, RefusesWhatCannotDescribeADisc) {
    // The [track 1] row shows that section names clash regardless of letter case. 99999999999 does
    // not fit 32 bits and has to be refused by its range, not wrapped into a small number.
    const std::vector<Refusal> cases = {
        {"no section end", "[Disc\r\n", "line 1: section name \"[Disc\" lacks its closing ]"},
        {"stray line", "[Disc]\r\nhello\r\n", "line 2: \"hello\" is neither a [section] nor a key=value line"},
        {"twice", "[TRACK 1]\r\nMODE=1\r\n[track 1]\r\n", "line 3: [track 1] appears twice"},
        {"track number", "[TRACK 100]\r\n", "line 1: [TRACK 100]: the track number is not from 1 to 99"},
        {"point", "[Entry 0]\r\nPoint=0x100\r\n", "line 2: [Entry 0]: Point=0x100 is not a number from 0 to 255"},
        {"no point", "[Entry 0]\r\nSession=1\r\n", "line 1: the TOC entry has no Point"},
        {"huge index", "[TRACK 1]\r\nINDEX 1=99999999999\r\n",
         "line 2: [TRACK 1]: INDEX 1=99999999999 is not a number from 0 to 4500000"},
        {"index name", "[TRACK 1]\r\nINDEX x=0\r\n", "\"INDEX x\" is not an index from 0 to 99"},
        {"count", "[Disc]\r\nTocEntries=4294967295\r\n", "TocEntries=4294967295 is not a number from 0 to 999"},
        {"count mismatch", "[Disc]\r\nTocEntries=3\r\n[Entry 0]\r\nPoint=0x01\r\n",
         "line 2: TocEntries says 3 but the sheet holds 1 [Entry] sections"},
        {"mode", "[TRACK 1]\r\nMODE=7\r\n", "MODE=7 is not a number from 0 to 2"},
    };
    for (const Refusal& c : cases) {
        try {
            CcdSheet::parse(c.text);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const Error& error) {
            EXPECT_NE(error.message().find(c.message), std::string::npos) << c.name << ": " << error.message();
        }
    }
    const CcdSheet sheet = CcdSheet::parse(fixture::CloneCdFiles::ccd());
    ASSERT_EQ(sheet.entries().size(), 5u);
    // Point 0xA2 is the lead-out, which starts right after the last sector, so its address equals
    // the sector count.
    EXPECT_EQ(sheet.entry(0xA2)->plba, int64_t(fixture::CloneCdFiles::sectors));
    // Index 0 of track 2 is the start of its pregap, directly behind the data track.
    EXPECT_EQ(sheet.track(2)->index0, fixture::CloneCdFiles::dataFrames);
}

TEST(SbiFile, ReadsWritesAndRefuses) {
    // A 4-byte header, then records of three BCD time bytes, a type byte and a payload: 10 bytes
    // for type 1, 3 bytes for types 2 and 3. The first record thus ends at 4 + 4 + 10 = 18, and
    // the other two take 7 bytes each, 32 in all.
    const auto file =
        bytes({'S',  'B',  'I',  0,    0x03, 0x08, 0x05, 1,    0x41, 1,    1,    0,    0x55, 0x54, 0,    0x18,
               0x57, 0x54, 0x03, 0x08, 0x10, 2,    0x01, 0x02, 0x03, 0x03, 0x08, 0x15, 3,    0x04, 0x05, 0x06});
    const auto records = SbiFile::parse(file);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].absolute, uint32_t((3 * 60 + 8) * 75 + 5));
    EXPECT_EQ(records[1].type, 2);
    EXPECT_EQ(records[2].bytes[2], 0x06);
    // Writing is checked for the type 1 record alone, hence the comparison with the first 18 bytes
    // of the file.
    const std::vector<SbiFile::Record> canonical(records.begin(), records.begin() + 1);
    EXPECT_EQ(SbiFile::write(canonical), std::vector<uint8_t>(file.begin(), file.begin() + 18));

    // Offsets count from the start of the file. A cut-off record and a bad time are reported at
    // the record's first byte, 4, but an unknown type at the type byte itself, 7.
    const std::vector<std::pair<std::vector<uint8_t>, const char*>> refusals = {
        {bytes({'S', 'B', 'X', 0}), "does not start with \"SBI\""},
        {bytes({'S', 'B', 'I', 0, 0x03, 0x08}), "ends inside a record at byte 4"},
        {bytes({'S', 'B', 'I', 0, 0x03, 0x08, 0x05, 1, 0x41}), "ends inside a record at byte 4"},
        {bytes({'S', 'B', 'I', 0, 0x03, 0x08, 0x05, 9, 0, 0, 0}), "holds record type 9 (known: 1, 2, 3) at byte 7"},
        {bytes({'S', 'B', 'I', 0, 0x03, 0x6A, 0x05, 2, 0, 0, 0}), "is not BCD minutes, seconds and frames at byte 4"},
    };
    for (const auto& [input, message] : refusals) {
        try {
            SbiFile::parse(input);
            ADD_FAILURE() << message << ": accepted";
        } catch (const Error& error) {
            EXPECT_NE(error.message().find(message), std::string::npos) << error.message();
        }
    }
}

} // namespace
} // namespace tessaly
