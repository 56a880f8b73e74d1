/*
 * Compares the CUE and GDI text written for track lists built in code with the golden sheets, byte
 * for byte. The writers take the track list and a parallel list of file names, one per track in
 * track order, so a sheet over a single BIN repeats the same name for each track. The split tests
 * take their names from the helpers that name extracted files, which ties those names to the
 * sheets as well.
 */
#include "sheets/cue_writer.h"
#include "sheets/gdi_writer.h"

#include "../support/test_files.h"
#include "ops/extract_plan.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

std::string golden(const std::string& name) {
    return fixture::readText(std::filesystem::path(TESSALY_TEST_SOURCE_DIR) / "disc" / "golden" / name);
}

CdTrack track(int number, CdTrackType type, uint32_t frames, uint32_t pregap = 0, bool stored = false,
              uint32_t postgap = 0, uint32_t pad = 0) {
    CdTrack t;
    t.number = number;
    t.type = type;
    t.frames = frames;
    t.pregap = pregap;
    t.pregapStored = stored;
    // A pregap that is not stored keeps Mode1 even before an audio track, as with track 3 of
    // everyPregapKind.
    t.pregapType = stored ? type : CdTrackType::Mode1;
    t.postgap = postgap;
    t.pad = pad;
    return t;
}

// Discs whose sheets the reference tool's extract wrote (see golden/).
const CdToc everyPregapKind({track(1, CdTrackType::Mode2Raw, 1000), track(2, CdTrackType::Audio, 525, 150, true),
                             track(3, CdTrackType::Audio, 300, 150, false, 75), track(4, CdTrackType::Audio, 25)},
                            false);
// A stored pregap is counted in the track's frames: 650 is 150 of pregap and 500 after it.
const CdToc redumpLayout({track(1, CdTrackType::Mode1Raw, 301), track(2, CdTrackType::Audio, 650, 150, true),
                          track(3, CdTrackType::Audio, 483, 150, true)},
                         false);

TEST(CueWriter, WritesSingleFileSheetsAsTheReferenceTool) {
    EXPECT_EQ(CueWriter::write(everyPregapKind, std::vector<std::string>(4, "sx.bin"), CueStyle::Chdman),
              golden("chdman.every_pregap_kind.cue"));
    EXPECT_EQ(CueWriter::write(redumpLayout, std::vector<std::string>(3, "gx.bin"), CueStyle::Chdman),
              golden("chdman.one_file_per_track_source.cue"));
}

TEST(CueWriter, WritesSplitSheetsInEachStyle) {
    std::vector<std::string> names;
    for (int n = 1; n <= 3; ++n)
        names.push_back(ExtractPlan::splitTrackName("Game", n, 3));
    const std::optional<std::string> catalog = "0724384960650";
    EXPECT_EQ(CueWriter::write(redumpLayout, names, CueStyle::Chdman, catalog), golden("chdman.split.cue"));
    // The catalog number is passed but must not show: the last check expects this same golden file
    // from RedumpCatalog without a number.
    EXPECT_EQ(CueWriter::write(redumpLayout, names, CueStyle::Redump, catalog), golden("redump.split.cue"));
    EXPECT_EQ(CueWriter::write(redumpLayout, names, CueStyle::RedumpCatalog, catalog),
              golden("redump_catalog.split.cue"));
    EXPECT_EQ(CueWriter::write(redumpLayout, names, CueStyle::RedumpCatalog), golden("redump.split.cue"));
}

TEST(CueWriter, NamesTracksAndTimes) {
    // The number is padded to the width of the track count, so track 7 is "7" of 9 but "07" of 10.
    EXPECT_EQ(ExtractPlan::splitTrackName("A b", 7, 9), "A b (Track 7).bin");
    EXPECT_EQ(ExtractPlan::splitTrackName("A b", 7, 10), "A b (Track 07).bin");
    EXPECT_EQ(ExtractPlan::splitTrackName("A b", 12, 12), "A b (Track 12).bin");
    EXPECT_EQ(CueWriter::msf(0), "00:00:00");
    // 75 frames make a second and 4,500 a minute. 454,499 frames run past 99 minutes, and the
    // minutes must grow to three digits instead of wrapping.
    EXPECT_EQ(CueWriter::msf(4500 * 100 + 75 * 59 + 74), "100:59:74");
}

TEST(GdiWriter, WritesTrackListsAsTheReferenceTool) {
    // The pad is part of a track's frames: track 2 has 44,548 of which 301 are its own. 452 +
    // 44,548 puts track 3 at 45,000, the start checked below.
    const CdToc gdrom({track(1, CdTrackType::Mode1Raw, 452, 0, false, 0, 150),
                       track(2, CdTrackType::Audio, 44548, 0, false, 0, 44247), track(3, CdTrackType::Mode1Raw, 203)},
                      true);
    std::vector<std::string> names;
    for (const CdTrack& t : gdrom.tracks())
        names.push_back(GdiWriter::trackFileName("dx", t));
    EXPECT_EQ(names, (std::vector<std::string>{"dx01.bin", "dx02.raw", "dx03.bin"}));
    EXPECT_EQ(GdiWriter::write(gdrom, names), golden("chdman.gdrom.gdi"));
    // A blank in the name has to bring quotes around it, or the fields of the line could not be
    // told apart.
    names[2] = "d x03.bin";
    EXPECT_NE(GdiWriter::write(gdrom, names).find("3 45000 4 2352 \"d x03.bin\" 0\n"), std::string::npos);
}

} // namespace
} // namespace tessaly
