// The verification lines land on the colour meant for them in the output panel.
#include "services/dat/dat_verdict.h"
#include "services/lines/line_tone.h"
#include "services/lines/log_line.h"
#include "services/util/file_publisher.h"
#include "widgets/line_colors.h"

#include <QPalette>

#include <gtest/gtest.h>

namespace {

// QColor built from an integer ignores the top byte and is opaque, so the comparisons below rest
// on the RGB part.
const QColor green(0xFF4CAF50), red(0xFFF44336), orange(0xFFFF9800);

// Builds a three-track verdict for one outcome. Verified matches 3 of 3 tracks, the other outcomes
// 2 of 3. Mismatch also raises entryTracks to 4 and adds one difference, so the disc and the entry
// disagree in both track count and content.
DatVerdict verdict(DatVerdict::Outcome outcome) {
    DatVerdict v;
    v.outcome = outcome;
    v.entry = "Game (USA)";
    v.database = "Sony - PlayStation (2026-12-01)";
    v.databases = 1;
    v.tracks = v.entryTracks = 3;
    v.matchedTracks = outcome == DatVerdict::Outcome::Verified ? 3 : 2;
    v.sheet = DatVerdict::Sheet::Differs;
    if (outcome == DatVerdict::Outcome::Mismatch) {
        v.entryTracks = 4;
        v.differences = {{2, "CRC32 0a0b0c0d, 2352 bytes", "CRC32 0a0b0c0e, 2352 bytes"}};
    }
    return v;
}

TEST(DatVerdictColour, EachLineTakesItsColour) {
    std::vector<std::pair<QString, QColor>> cases;
    for (const QString& line : verdict(DatVerdict::Outcome::Verified).lines())
        cases.emplace_back(line, green);
    for (const QString& line : verdict(DatVerdict::Outcome::Mismatch).lines())
        cases.emplace_back(line, red);
    for (const QString& line : verdict(DatVerdict::Outcome::NoMatch).lines())
        cases.emplace_back(line, orange);
    cases.emplace_back("Warning: disc database /dats/psx.dat, line 12: Opening and ending tag mismatch.", orange);
    cases.emplace_back(FilePublisher::Result{"/r/Game.hashes.svg", "No space left on device"}.warning(), orange);
    // Two of the seven were added by hand, so the three verdicts must give five lines between
    // them. Without this count the loop below would pass even if lines() returned nothing.
    ASSERT_EQ(cases.size(), 7u);
    for (const auto& [line, colour] : cases)
        EXPECT_EQ(LineColors::of(lineTone(LogLine::result(line)), QPalette()), colour) << line.toStdString();
}

} // namespace
