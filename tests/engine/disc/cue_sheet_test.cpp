/*
 * Parses CUE and GDI sheets from strings and checks the tracks, times and error texts that result.
 * The files the sheets name are never created, so parsing has to work from the text alone; the
 * directory passed beside it is joined to each name to give a path. Bad sheets are listed in
 * tables with the message they must raise, and that message usually carries the line number. The
 * last test covers the splitting into words and lines on which such line numbers and quoted names
 * depend.
 */
#include "sheets/cue_sheet.h"
#include "sheets/gdi_sheet.h"
#include "sheets/sheet_text.h"

#include "util/error.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(CueSheet, ReadsEverythingASheetCarries) {
    // One sheet mixes the accepted spellings: a UTF-8 byte order mark, CRLF and LF line ends,
    // double, single and no quotes, and keywords in either case. The REM and TITLE lines must pass
    // without disturbing the tracks.
    const std::string text = "\xEF\xBB\xBF"
                             "CATALOG 0123456789012\r\n"
                             "REM GENRE Game\r\n"
                             "TITLE \"Some Game\"\r\n"
                             "FILE \"Some Game (Track 1).bin\" BINARY\r\n"
                             "  TRACK 01 MODE2/2352\r\n"
                             "    INDEX 01 00:00:00\r\n"
                             "FILE 'second file.bin' MOTOROLA\r\n"
                             "  TRACK 02 AUDIO\r\n"
                             "    FLAGS DCP PRE\r\n"
                             "    ISRC USABC1234567\r\n"
                             "    INDEX 00 00:00:00\r\n"
                             "    INDEX 01 00:02:00\r\n"
                             "FILE plain.bin binary\n"
                             "  track 3 audio\n"
                             "    PREGAP 00:02:00\n"
                             "    INDEX 01 0\n"
                             "    INDEX 02 00:10:00\n"
                             "    POSTGAP 1:00:00\n";
    const CueSheet sheet = CueSheet::parse(text, "/discs");
    EXPECT_EQ(sheet.catalog(), "0123456789012");
    ASSERT_EQ(sheet.files().size(), 3u);
    EXPECT_EQ(sheet.files()[0].name, "Some Game (Track 1).bin");
    EXPECT_EQ(sheet.files()[0].path, std::filesystem::path("/discs/Some Game (Track 1).bin"));
    EXPECT_EQ(sheet.files()[1].name, "second file.bin");
    EXPECT_EQ(sheet.files()[1].type, CueSheet::FileType::Motorola);
    EXPECT_EQ(sheet.files()[2].type, CueSheet::FileType::Binary);
    EXPECT_EQ(sheet.files()[2].name, "plain.bin");
    ASSERT_EQ(sheet.tracks().size(), 3u);
    const auto& second = sheet.tracks()[1];
    EXPECT_EQ(second.type, CdTrackType::Audio);
    EXPECT_EQ(second.file, 1u);
    EXPECT_EQ(second.index0, 0u);
    // Times become frames at 75 a second, so 00:02:00 is 2 * 75 = 150.
    EXPECT_EQ(second.index1, 150u);
    EXPECT_EQ(second.flags, (std::vector<std::string>{"DCP", "PRE"}));
    EXPECT_EQ(second.isrc, "USABC1234567");
    const auto& third = sheet.tracks()[2];
    // PREGAP gives a length that has no place in the file, so index0 stays unset; INDEX 00, as in
    // track 2, gives a position in the file instead. POSTGAP 1:00:00 is one minute, 60 * 75 = 4500
    // frames.
    EXPECT_EQ(third.pregap, 150u);
    EXPECT_FALSE(third.index0);
    EXPECT_EQ(third.postgap, 4500u);
    EXPECT_FALSE(sheet.isGdrom());
}

TEST(CueSheet, NamesTheLineAndTheProblem) {
    struct Case {
        const char* sheet;
        const char* message;
    };
    const Case cases[] = {
        {"  TRACK 01 AUDIO\n", "line 1: TRACK before any FILE"},
        {"FILE a.mp3 MP3\n", "line 1: file type MP3 is not supported"},
        {"FILE a.bin BINARY\n  TRACK 01 CDG\n", "line 2: track type CDG is not supported"},
        {"FILE a.bin BINARY\n  TRACK 01 MODE2/2048\n", "line 2: track type MODE2/2048 is not supported"},
        {"FILE a.bin BINARY\n  TRACK 00 AUDIO\n", "line 2: track number 00 is not between 1 and 99"},
        {"FILE a.bin BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 03 AUDIO\n",
         "line 4: track 03 is out of order (expected 2)"},
        {"FILE a.bin BINARY\n  TRACK 01 AUDIO\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
         "line 3: track 1 has no INDEX 01"},
        {"FILE a.bin BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n", "line 2: track 1 has no INDEX 01"},
        {"FILE a.bin BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:61:00\n", "line 3: time 00:61:00 is not mm:ss:ff"},
        {"FILE a.bin BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:75\n", "line 3: time 00:00:75 is not mm:ss:ff"},
        {"FILE a.bin BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:05:00\n    INDEX 01 00:02:00\n",
         "line 4: INDEX 01 lies before INDEX 00"},
        {"FILE a.bin BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n    INDEX 00 00:00:00\n",
         "line 4: INDEX 00 after INDEX 01"},
        {"FILE a.bin BINARY\n  TRACK 01 AUDIO\nFILE b.bin BINARY\n    INDEX 01 00:00:00\n",
         "line 3: track 1 has no INDEX 01 before the next FILE"},
        {"FILE a.bin BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\nFILE b.bin BINARY\nFILE c.bin BINARY\n",
         "line 5: track 1 has no INDEX 01 before the next FILE"},
        {"FILE a.bin BINARY\n  TRACK 01 AUDIO\n    PREGAP soon\n", "line 3: PREGAP needs a time mm:ss:ff"},
        {"FILE a.bin BINARY\n  TRACK 01 AUDIO INDEX 01 00:00:00\n",
         "line 2: unexpected text after TRACK: \"INDEX 01 00:00:00\"; one command per line"},
        {"FILE a.bin BINARY TRACK 01 AUDIO\n", "line 1: unexpected text after FILE: \"TRACK 01 AUDIO\""},
        {"FILE a.bin BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00 INDEX 02 00:01:00\n",
         "line 3: unexpected text after INDEX: \"INDEX 02 00:01:00\""},
        {"FILE a.bin BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n    POSTGAP 00:02:00 00:01:00\n",
         "line 4: unexpected text after POSTGAP"},
        {"REM nothing here\nFILE a.bin BINARY\n", "the sheet lists no tracks"},
        {"", "the sheet lists no tracks"},
    };
    for (const Case& c : cases) {
        try {
            CueSheet::parse(c.sheet, "/");
            ADD_FAILURE() << c.sheet;
        } catch (const Error& error) {
            EXPECT_EQ(error.code(), ErrorCode::InvalidArgument);
            // rfind with position 0 matches only at the start of the message, so a table entry may
            // leave off the message's tail, as the POSTGAP case does.
            EXPECT_EQ(error.message().rfind(c.message, 0), 0u) << error.message();
        }
    }
}

// Track 2's pregap lies in a.wav and its INDEX 01 in b.flac, so pregapFile and file differ. Its
// index0 of 30 * 75 = 2250 exceeds its index1 of 0, which is valid because the two positions count
// from the starts of different files; within one file that order is an error.
TEST(CueSheet, TakesAPregapAtTheEndOfThePreviousFile) {
    const CueSheet sheet = CueSheet::parse("FILE a.wav WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                           "  TRACK 02 AUDIO\n    INDEX 00 00:30:00\nFILE b.flac WAVE\n"
                                           "    INDEX 01 00:00:00\n  TRACK 03 AUDIO\n    INDEX 01 00:10:00\n",
                                           "/");
    ASSERT_EQ(sheet.tracks().size(), 3u);
    // The type comes from the WAVE keyword, not from the .flac extension.
    EXPECT_EQ(sheet.files()[1].type, CueSheet::FileType::Wave);
    const auto& second = sheet.tracks()[1];
    EXPECT_EQ(second.pregapFile, 0u);
    EXPECT_EQ(second.file, 1u);
    EXPECT_EQ(second.index0, 30u * 75);
    EXPECT_EQ(second.index1, 0u);
    // Track 3 has no INDEX 00, and its pregapFile is then its own file.
    EXPECT_EQ(sheet.tracks()[2].pregapFile, 1u);
}

// These two REM lines carry meaning, unlike other remarks: the tracks after REM HIGH-DENSITY AREA
// are marked highDensity, and the sheet counts as a GD-ROM.
TEST(CueSheet, RecognisesRedumpGdromAreas) {
    const CueSheet sheet = CueSheet::parse("REM SINGLE-DENSITY AREA\nFILE a.bin BINARY\n  TRACK 01 MODE1/2352\n"
                                           "    INDEX 01 00:00:00\nREM HIGH-DENSITY AREA\nFILE b.bin BINARY\n"
                                           "  TRACK 02 MODE1/2352\n    INDEX 01 00:00:00\n",
                                           "/");
    EXPECT_TRUE(sheet.isGdrom());
    EXPECT_FALSE(sheet.tracks()[0].highDensity);
    EXPECT_TRUE(sheet.tracks()[1].highDensity);
}

TEST(CueSheet, ParsesTimes) {
    EXPECT_EQ(CueSheet::parseTime("00:00:00"), 0u);
    // 01:02:03 is 62 seconds and 3 frames, 62 * 75 + 3 = 4653. Minutes may pass 99, and a number
    // without colons is taken as a frame count.
    EXPECT_EQ(CueSheet::parseTime("01:02:03"), (62u * 75 + 3));
    EXPECT_EQ(CueSheet::parseTime("100:00:00"), 100u * 4500);
    EXPECT_EQ(CueSheet::parseTime("1234"), 1234u);
    // Seconds stop at 59 and frames at 74, and all three fields need digits. 99999 minutes is
    // refused although 99999 * 4500 = 449995500 would fit in 32 bits, so the minutes have a limit
    // of their own.
    for (const char* bad : {"", "1:2", "a:00:00", "00:60:00", "00:00:75", "-1", "1::1", "99999:00:00"})
        EXPECT_FALSE(CueSheet::parseTime(bad)) << bad;
}

TEST(GdiSheet, ReadsTrackLines) {
    // The first line is the track count; each later line gives number, LBA, type (4 data, 0
    // audio), sector size, file name and offset. The quotes keep "track 02.raw" one field in spite
    // of its space.
    const GdiSheet sheet = GdiSheet::parse("3\r\n1 0 4 2352 track01.bin 0\r\n2 756 0 2352 \"track 02.raw\" 0\r\n"
                                           "3 45000 4 2048 track03.iso 0\r\n",
                                           "/gd");
    ASSERT_EQ(sheet.tracks().size(), 3u);
    EXPECT_EQ(sheet.tracks()[1].name, "track 02.raw");
    EXPECT_EQ(sheet.tracks()[1].path, std::filesystem::path("/gd/track 02.raw"));
    EXPECT_TRUE(sheet.tracks()[1].audio);
    EXPECT_EQ(sheet.tracks()[1].lba, 756u);
    EXPECT_EQ(sheet.tracks()[2].sectorSize, 2048u);
}

TEST(GdiSheet, NamesTheLineAndTheProblem) {
    struct Case {
        const char* sheet;
        const char* message;
    };
    // Some values are wrong only beside others: 2048-byte sectors are valid for data but not for
    // audio, and LBA 100 fails because track 1 starts at 500. A wrong track count shows up only at
    // the end of the sheet, so that message has no line number.
    const Case cases[] = {
        {"three\n", "line 1: the first line must be the track count"},
        {"1\n1 0 4 2352\n", "line 2: expected: number, LBA, type, sector size, file name, offset"},
        {"1\n2 0 4 2352 a.bin 0\n", "line 2: track number 2 is out of order (expected 1)"},
        {"1\n1 0 3 2352 a.bin 0\n", "line 2: track type 3 is neither 0 (audio) nor 4 (data)"},
        {"1\n1 0 4 2336 a.bin 0\n", "line 2: sector size 2336 is neither 2352 nor 2048"},
        {"1\n1 0 0 2048 a.bin 0\n", "line 2: audio tracks need 2352-byte sectors"},
        {"2\n1 500 4 2352 a.bin 0\n2 100 0 2352 b.raw 0\n", "line 3: LBA 100 lies before the previous track's"},
        {"2\n1 0 4 2352 a.bin 0\n", "the sheet announces 2 tracks but lists 1"},
        {"", "the sheet lists no tracks"},
    };
    for (const Case& c : cases) {
        try {
            GdiSheet::parse(c.sheet, "/");
            ADD_FAILURE() << c.sheet;
        } catch (const Error& error) {
            EXPECT_EQ(error.message().rfind(c.message, 0), 0u) << error.message();
        }
    }
}

TEST(SheetText, SplitsWordsAndLines) {
    EXPECT_EQ(SheetText::words("  FILE \"a b.bin\"\tBINARY "), (std::vector<std::string>{"FILE", "a b.bin", "BINARY"}));
    // Inside single quotes a double quote is an ordinary character, and the other way round a
    // quote left open runs to the end of the text, as the next check shows.
    EXPECT_EQ(SheetText::words("FILE 'x \"y\".bin' BINARY"),
              (std::vector<std::string>{"FILE", "x \"y\".bin", "BINARY"}));
    EXPECT_EQ(SheetText::words("FILE \"unterminated"), (std::vector<std::string>{"FILE", "unterminated"}));
    // CRLF is one break and a lone CR is another. The empty line is kept; dropping it would shift
    // the line numbers in error messages.
    EXPECT_EQ(SheetText::lines("a\r\nb\rc\n\nd"), (std::vector<std::string>{"a", "b", "c", "", "d"}));
}

} // namespace
} // namespace tessaly
