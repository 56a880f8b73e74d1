/*
 * Checks which tone lineTone picks for a log line, and how a line keeps the path inside it apart
 * from the words around it. The two belong together: the tone may depend on the program's own
 * words, so a file called "Success Story" or a folder called "failed" must not colour a line.
 * Lines are built through LogLine's factory functions, which set the kind and mark the path.
 */
#include "services/lines/line_tone.h"
#include "services/lines/log_line.h"

#include <gtest/gtest.h>

// The rules in their order, given each line's kind and where its path is.
TEST(LineTone, FollowsTheKindThenTheProgramsOwnWords) {
    const LineTone failure = LineTone::failure, warning = LineTone::warning, success = LineTone::success,
                   plain = LineTone::plain;
    // When words of several tones meet, failure and warning win over success: "Done, but failed to
    // tidy up" is a failure and "Warning: done" a warning. Engine lines go by their number
    // instead, 3 for failure, 2 for warning and 1 for plain, so "finished" with 1 stays plain.
    // Position counts as well: "cancelled" is a warning but "Not cancelled" is plain. With
    // resultNaming the bare file name is discounted too, as in "Success Story.cue: written", where
    // the full path does not appear.
    const std::pair<LogLine, LineTone> cases[] = {
        {LogLine::end(true), success},
        {LogLine::end(false), failure},
        {LogLine::resultWithPath("Error: null result for ", "/games/a.chd"), failure},
        {LogLine::job("ERROR reading the map"), failure},
        {LogLine::result("Hash: error: bad track"), failure},
        {LogLine::result("Track 2 failed"), failure},
        {LogLine::cancelled(), warning},
        {LogLine::job("cancelled"), warning},
        {LogLine::job("Warning: odd pregap"), warning},
        {LogLine::job("WARNING"), warning},
        {LogLine::input("/games/warnings/a.cue"), plain},
        {LogLine::input("/games/done/Success Story.cue"), plain},
        {LogLine::input("/games/failed/a.cue"), plain},
        {LogLine::input("/games/Warning Forever.cue"), plain},
        {LogLine::resultWithPath("Output: ", "/games/Success Story.cue"), plain},
        {LogLine::resultWithPath("  ", "/out/Error Prone (Track 1).bin"), plain},
        {LogLine::jobWithPath("Playlist: ", "/out/Done Deal.m3u"), plain},
        {LogLine::jobWithPath("Warning: playlist ", "/out/Done.m3u", " not written: exists"), warning},
        {LogLine::result("Success"), success},
        {LogLine::job("Warning: done"), warning},
        {LogLine::job("Done, but failed to tidy up"), failure},
        {LogLine::job("Not cancelled"), plain},
        {LogLine::job("an error occurred"), plain},
        {LogLine::progressOf({0.5, 1, 2, 0.5}), plain},
        {LogLine::progressOf({1.0, 1, 1, 1.0}), plain},
        {LogLine::job("No input files."), plain},
        {LogLine::job("Native library not found."), plain},
        {LogLine::engine("an error occurred", 3), failure},
        {LogLine::engine("odd pregap", 2), warning},
        {LogLine::engine("finished", 1), plain},
        {LogLine::engine("Success Story.cue: done reading", 1), plain},
        {LogLine::resultNaming("Output:  /g/Success Story/a.chd", {"/g/Success Story/a.chd"}), plain},
        {LogLine::resultNaming("Success Story.cue: written", {"/g/Success Story.cue"}), plain},
        {LogLine::resultNaming("Verified: success", {"/g/a.chd"}), success},
        {LogLine::job(""), plain},
        {LogLine::warning("Track 2 (AUDIO): damaged at 03:12:40\u201303:13:05 (2 hunks)"), warning},
        {LogLine::warning("Intact: tracks 1 and 3"), warning},
        {LogLine::resultNaming("Skipped: Error Prone.chd already holds this disc", {"/g/Error Prone.chd"}), plain},
        {LogLine::resultNaming("Verified: data matches the source", {"/g/a.chd"}), success},
        {LogLine::result("Track 2: data unchanged (SHA-1 0123abcd)"), success},
        {LogLine::result("Data unchanged (SHA-1 0123abcd)"), success},
        {LogLine::result("Target:  psp (PSP \u2014 PPSSPP)"), plain},
        {LogLine::result("Does not suit FPGA \u2014 MiSTer: its hunks of 19,584 bytes (8 frames) are "
                         "too large for these players (4 frames at most)"),
         plain},
        {LogLine::result("Does not suit Emulators on a computer \u2014 RetroArch, DuckStation: its hunk size (4,096 "
                         "bytes) is not a multiple of its unit size (2,448 bytes), which breaks achievement hashing"),
         plain},
        {LogLine::result("Suits: chdman defaults (MAME); no Zstandard \u2014 older cores"), plain},
        {LogLine::job("Hunk Size (2048 bytes) is ignored: the target psp sets its own hunk size."), plain},
    };
    // The kind is printed with the text because the text alone does not settle the tone: "an error
    // occurred" is plain as a job line and a failure as an engine line with 3.
    for (const auto& [line, tone] : cases)
        EXPECT_EQ(lineTone(line), tone) << line.text.toStdString() << " kind " << int(line.kind);
}

// The path is a slice of the full text, found again without searching for it.
TEST(LogLine, KnowsWhichPartIsAPath) {
    const LogLine line = LogLine::jobWithPath("Warning: playlist ", "/a/Done.m3u", " not written: x");
    EXPECT_EQ(line.text, "Warning: playlist /a/Done.m3u not written: x");
    EXPECT_EQ(line.path(), u"/a/Done.m3u");
    // Taking the path out leaves the space before it and the space after it, hence the two in a
    // row.
    EXPECT_EQ(line.words(), "Warning: playlist  not written: x");
    EXPECT_EQ(LogLine::job("plain").words(), "plain");
    // 0.0625 is 6.25 %, exactly halfway between 6.2 and 6.3, and a double holds it exactly, so the
    // result shows the rounding rule and not a conversion error.
    EXPECT_EQ(LogLine::progressOf({0.0625, 1, 1, 0.0625}).text, "Progress: 6.3%  File 1/1") << "halves round up";
}
