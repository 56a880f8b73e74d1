/*
 * Checks how cue and GDI sheets, with the track files they name, turn into one CD image. Sparse
 * files of a given length are enough for the layout tests, which compare each track's frame, pad
 * and gap counts through the metadata texts or the table of contents. The reading tests use real
 * bytes and compare the image with them, at 2448 bytes a frame: 2352 of sector data, then 96 that
 * stay zero here. The remaining tests feed in missing, short or unsuitable files and compare the
 * error messages.
 */
#include "media/cd_image_source.h"

#include "../support/audio_files.h"
#include "../support/disc_images.h"
#include "../support/test_files.h"
#include "sheets/cue_sheet.h"
#include "sheets/gdi_sheet.h"
#include "util/error.h"
#include "util/null_job_control.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

using fixture::TempDir;

// Returns the metadata as strings, one for each entry. On the way it checks that the flags are 1
// and that the data ends in a NUL byte, which is cut off so the texts compare with plain literals.
std::vector<std::string> texts(const MediaSource& source) {
    std::vector<std::string> out;
    for (const MetadataEntry& entry : source.metadata()) {
        EXPECT_EQ(entry.flags, 1);
        EXPECT_EQ(entry.data.back(), 0);
        out.emplace_back(entry.data.begin(), entry.data.end() - 1);
    }
    return out;
}

// Makes a file of the right length without writing its content: growing an empty file fills it
// with zeros. The layout depends on the sizes alone.
void sizedFile(const std::filesystem::path& path, uint64_t frames, uint32_t sectorBytes = 2352) {
    fixture::writeText(path, "");
    std::filesystem::resize_file(path, frames * sectorBytes);
}

struct LayoutCase {
    const char* name;
    std::vector<std::pair<const char*, uint64_t>> files; // name, frames
    const char* sheet;
    std::vector<std::string> expected; // the reference tool's metadata for the same files
};

// The start of track 1's text in the GD-ROM cases; each adds its own frame count and the rest.
const std::string gd1 = "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:";

TEST(CdImageSource, LaysSheetsOutAsTheReferenceTool) {
    // Times are minutes:seconds:frames at 75 frames a second. In the first case track 2 starts at
    // 00:13:25, frame 13 * 75 + 25 = 1000, and track 3 at frame 1525, so track 2 has 525 frames.
    // Its 150-frame pregap is in the file and gives VAUDIO, while the PREGAP line of track 3 adds
    // nothing to its 300 frames and gives MODE1. In the first GD-ROM case track 1 has 300 frames
    // and 150 of pad in place of the next pregap. Track 2 keeps 300 and is padded by 44250, which
    // ends it at frame 45000.
    const std::vector<LayoutCase> cases = {
        {"single file with every kind of pregap",
         {{"s.bin", 1850}},
         "FILE s.bin BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
         "    INDEX 00 00:13:25\n    INDEX 01 00:15:25\n  TRACK 03 AUDIO\n    PREGAP 00:02:00\n"
         "    INDEX 01 00:20:25\n    POSTGAP 00:01:00\n  TRACK 04 AUDIO\n    INDEX 01 00:24:25\n",
         {"TRACK:1 TYPE:MODE2_RAW SUBTYPE:NONE FRAMES:1000 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0",
          "TRACK:2 TYPE:AUDIO SUBTYPE:NONE FRAMES:525 PREGAP:150 PGTYPE:VAUDIO PGSUB:NONE POSTGAP:0",
          "TRACK:3 TYPE:AUDIO SUBTYPE:NONE FRAMES:300 PREGAP:150 PGTYPE:MODE1 PGSUB:NONE POSTGAP:75",
          "TRACK:4 TYPE:AUDIO SUBTYPE:NONE FRAMES:25 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0"}},
        {"one file per track",
         {{"g1.bin", 301}, {"g2.bin", 650}, {"g3.bin", 483}},
         "FILE \"g1.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\nFILE \"g2.bin\" BINARY\n"
         "  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\nFILE \"g3.bin\" BINARY\n"
         "  TRACK 03 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n",
         {"TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:301 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0",
          "TRACK:2 TYPE:AUDIO SUBTYPE:NONE FRAMES:650 PREGAP:150 PGTYPE:VAUDIO PGSUB:NONE POSTGAP:0",
          "TRACK:3 TYPE:AUDIO SUBTYPE:NONE FRAMES:483 PREGAP:150 PGTYPE:VAUDIO PGSUB:NONE POSTGAP:0"}},
        {"redump GD-ROM",
         {{"r1.bin", 300}, {"r2.bin", 450}, {"r3.bin", 501}, {"r4.bin", 350}, {"r5.bin", 525}},
         "REM SINGLE-DENSITY AREA\nFILE \"r1.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
         "FILE \"r2.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n"
         "REM HIGH-DENSITY AREA\nFILE \"r3.bin\" BINARY\n  TRACK 03 MODE1/2352\n    INDEX 00 00:00:00\n"
         "    INDEX 01 00:02:00\nFILE \"r4.bin\" BINARY\n  TRACK 04 AUDIO\n    INDEX 00 00:00:00\n"
         "    INDEX 01 00:02:00\nFILE \"r5.bin\" BINARY\n  TRACK 05 MODE1/2352\n    INDEX 00 00:00:00\n"
         "    INDEX 01 00:03:00\n",
         {gd1 + "450 PAD:150 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0",
          "TRACK:2 TYPE:AUDIO SUBTYPE:NONE FRAMES:44550 PAD:44250 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0",
          "TRACK:3 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:651 PAD:150 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0",
          "TRACK:4 TYPE:AUDIO SUBTYPE:NONE FRAMES:425 PAD:150 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0",
          "TRACK:5 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:300 PAD:0 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0"}},
        {"redump GD-ROM, second track without pregap",
         {{"r1.bin", 300}, {"r2.bin", 450}, {"r3.bin", 501}},
         "REM SINGLE-DENSITY AREA\nFILE \"r1.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
         "FILE \"r2.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
         "REM HIGH-DENSITY AREA\nFILE \"r3.bin\" BINARY\n  TRACK 03 MODE1/2352\n    INDEX 01 00:00:00\n",
         {gd1 + "300 PAD:0 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0",
          "TRACK:2 TYPE:AUDIO SUBTYPE:NONE FRAMES:44700 PAD:44250 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0",
          "TRACK:3 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:501 PAD:0 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0"}},
    };
    for (const LayoutCase& c : cases) {
        TempDir dir("layout");
        for (const auto& [name, frames] : c.files)
            sizedFile(dir / name, frames);
        NullJobControl job;
        const auto source = CdImageSource::fromCue(CueSheet::parse(c.sheet, dir.path()), job);
        EXPECT_EQ(texts(*source), c.expected) << c.name;
        // The total counts the frames as stored in the CHD, where a track may be rounded up:
        // further down, tracks of 3 frames take 4.
        EXPECT_EQ(source->logicalBytes(), source->toc()->totalChdFrames() * 2448) << c.name;
    }
}

// One track of a generated sheet. A pregap of 0 still writes an INDEX 00 line, at the same place
// as INDEX 01, and the cases below show that this lays out differently from -1.
struct GdTrack {
    bool audio;
    uint32_t frames;  // in the file, pregap included
    int pregapFrames; // INDEX 01 position; -1: no INDEX 00
};

// Frames and pad frames per track as the reference tool lays out redump GD-ROM sheets, found by experiment.
TEST(CdImageSource, LaysGdromSheetsOutByTheReferenceToolsRule) {
    struct Case {
        const char* name;
        std::vector<GdTrack> high;                           // after data (300 frames) and audio (450, pregap 150)
        std::vector<std::pair<uint32_t, uint32_t>> expected; // high-density tracks' frames and pad
    };
    // Without their pregaps, both `music` and `last` come to 300 frames.
    const GdTrack data{false, 500, -1}, music{true, 450, 150}, last{false, 525, 225};
    // In the first case, data takes 500 frames plus 150 of pad for the next pregap, 650. The first
    // audio track loses its 150 pregap frames and gains as many from the next file, which gives
    // 450 again without pad. In the second, the last data track gives up 225 frames: audio gets
    // 300 + 225 = 525, of which 150 are pad. With an INDEX 01 at 150 the split is still 225, as
    // 525 frames become 300. With no audio before it, or only four tracks, the last data track
    // keeps all 525.
    const std::vector<Case> cases = {
        {"audio runs on into the next audio's file", {data, music, music}, {{650, 150}, {450, 0}, {300, 0}}},
        {"the last data track after audio is split", {data, music, last}, {{650, 150}, {525, 150}, {300, 0}}},
        {"split whatever the pregaps",
         {data, {true, 450, 100}, {true, 460, 200}, {false, 525, 150}},
         {{600, 100}, {450, 0}, {485, 150}, {300, 0}}},
        {"data keeps its pregap; pad as long as the next pregap", {data, last}, {{725, 225}, {525, 0}}},
        {"no split when the disc ends with audio",
         {data, music, last, {true, 400, 150}},
         {{650, 150}, {300, 0}, {675, 150}, {250, 0}}},
        {"audio without INDEX 00 is padded like data",
         {data, {true, 450, -1}, {true, 460, 150}},
         {{500, 0}, {600, 150}, {310, 0}}},
        {"INDEX 00 equal to INDEX 01 counts", {data, {true, 450, 0}, {true, 460, 150}}, {{500, 0}, {450, 0}, {310, 0}}},
        {"audio before audio without INDEX 00", {data, music, {true, 450, -1}}, {{650, 150}, {300, 0}, {450, 0}}},
        {"no split with four tracks", {music, last}, {{300, 0}, {525, 0}}},
    };
    for (const Case& c : cases) {
        TempDir dir("gdrom");
        // Tracks 1 and 2 are the same in every case and make up the single-density area; only what
        // follows them varies.
        std::vector<GdTrack> tracks = {{false, 300, -1}, music};
        tracks.insert(tracks.end(), c.high.begin(), c.high.end());
        std::string sheet = "REM SINGLE-DENSITY AREA\n";
        for (size_t i = 0; i < tracks.size(); ++i) {
            const std::string file = "t" + std::to_string(i + 1) + ".bin";
            sizedFile(dir / file, tracks[i].frames);
            // Index 2 is track 3, the first of the high-density area, so the REM line has to come
            // just before its FILE line.
            if (i == 2)
                sheet += "REM HIGH-DENSITY AREA\n";
            sheet += "FILE " + file + " BINARY\n TRACK " + std::to_string(i + 1) +
                     (tracks[i].audio ? " AUDIO\n" : " MODE1/2352\n");
            if (tracks[i].pregapFrames >= 0)
                sheet += "  INDEX 00 0\n";
            // Positions are written as bare frame counts. The max turns the -1 of a track without
            // INDEX 00 into position 0.
            sheet += "  INDEX 01 " + std::to_string(std::max(tracks[i].pregapFrames, 0)) + "\n";
        }
        NullJobControl job;
        const auto source = CdImageSource::fromCue(CueSheet::parse(sheet, dir.path()), job);
        std::vector<std::pair<uint32_t, uint32_t>> laid;
        for (size_t i = 2; i < source->toc()->tracks().size(); ++i)
            laid.emplace_back(source->toc()->tracks()[i].frames, source->toc()->tracks()[i].pad);
        EXPECT_EQ(laid, c.expected) << c.name;
        // The high-density area starts at LBA 45000.
        EXPECT_EQ(source->toc()->tracks()[0].frames + source->toc()->tracks()[1].frames, 45000u) << c.name;
    }
}

TEST(CdImageSource, LaysGdiOutAsTheReferenceTool) {
    TempDir dir("gdi");
    sizedFile(dir / "d01.bin", 302);
    sizedFile(dir / "d02.raw", 301);
    sizedFile(dir / "d 03.bin", 203);
    NullJobControl job;
    // The second field is the track's start, and the pads fill the gaps between starts. Track 1
    // has 302 frames and track 2 starts at 452, so the pad is 150. Track 2 runs from 452 to 45000,
    // 44548 frames, of which the file holds 301 and the pad is 44247. Nothing follows track 3, so
    // it has none. The quotes let a file name contain a space.
    const auto source = CdImageSource::fromGdi(
        GdiSheet::parse("3\n1 0 4 2352 d01.bin 0\n2 452 0 2352 d02.raw 0\n3 45000 4 2352 \"d 03.bin\" 0\n", dir.path()),
        job);
    EXPECT_EQ(source->kind(), MediaKind::GdRom);
    EXPECT_EQ(texts(*source),
              (std::vector<std::string>{
                  gd1 + "452 PAD:150 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0",
                  "TRACK:2 TYPE:AUDIO SUBTYPE:NONE FRAMES:44548 PAD:44247 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0",
                  "TRACK:3 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:203 PAD:0 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0"}));
}

TEST(CdImageSource, ReadsFramesWithAudioSwappedAndPaddingZeroed) {
    TempDir dir("frames");
    // Track 1: 3 data frames (padded to 4); track 2: audio with a 1-frame stored pregap, in a MOTOROLA file.
    std::vector<uint8_t> data(3 * 2352), audio(3 * 2352);
    // Neighbouring bytes differ, and so do the same places in successive frames, so a missed swap
    // or a frame taken from the wrong place shows up.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7), audio[i] = uint8_t(i * 13 + 1);
    fixture::writeFile(dir / "a.bin", data);
    fixture::writeFile(dir / "b.bin", audio);
    NullJobControl job;
    const auto source = CdImageSource::fromCue(
        CueSheet::parse("FILE a.bin BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\nFILE b.bin MOTOROLA\n"
                        " TRACK 02 AUDIO\n  INDEX 00 00:00:00\n  INDEX 01 00:00:01\n",
                        dir.path()),
        job);
    // Each track of 3 frames is padded to 4, which makes 8 frames in the image. The loops below
    // rely on this size, hence the ASSERT.
    ASSERT_EQ(source->logicalBytes(), 8u * 2448);
    std::vector<uint8_t> all(source->logicalBytes());
    // Odd piece sizes cross frame boundaries.
    for (size_t at = 0; at < all.size(); at += 1001)
        source->read(at, std::span<uint8_t>(all.data() + at, std::min<size_t>(1001, all.size() - at)));
    // Frames 0 to 2 are data and 4 to 6 audio, with the stored pregap as frame 4; frames 3 and 7
    // are padding. In audio, b ^ 1 swaps the two bytes of each sample: byte 0 comes from 1, and
    // byte 1 from 0. All else must be zero, including the last 96 bytes of every frame.
    for (size_t frame = 0; frame < 8; ++frame) {
        for (size_t b = 0; b < 2448; ++b) {
            uint8_t expected = 0;
            if (b < 2352 && frame < 3)
                expected = data[frame * 2352 + b];
            else if (b < 2352 && frame >= 4 && frame < 7)
                expected = audio[(frame - 4) * 2352 + (b ^ 1)];
            ASSERT_EQ(all[frame * 2448 + b], expected) << frame << " " << b;
        }
    }
    // The read starts 50 bytes before the end of the image. The buffer is filled with 0xFF first,
    // so the zeros in its second half prove that the source wrote them and didn't just stop at the
    // end.
    std::vector<uint8_t> past(100, 0xFF);
    source->read(all.size() - 50, past);
    EXPECT_EQ(std::vector<uint8_t>(past.begin() + 50, past.end()), std::vector<uint8_t>(50, 0));
}

TEST(CdImageSource, NamesMissingAndShortTrackFiles) {
    TempDir dir("missing");
    sizedFile(dir / "a.bin", 10);
    NullJobControl job;
    struct Case {
        const char* sheet;
        const char* message;
    };
    // In the second case a.bin has 10 frames but track 2 starts at frame 20, so the file can't
    // hold all of track 1. In the third, the line reported is that of TRACK 02, not of the INDEX
    // line with the earlier position.
    const Case cases[] = {
        {"FILE \"gone.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n", "track file \"gone.bin\" is missing"},
        {"FILE a.bin BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  INDEX 01 00:00:20\n",
         "track file \"a.bin\" is too short for track 1"},
        {"FILE a.bin BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:05\n TRACK 02 AUDIO\n  INDEX 01 00:00:02\n",
         "line 4: track 2 starts before track 1"},
    };
    for (const Case& c : cases) {
        // Parsing is inside the try block as well, so a case passes whether the sheet parser or
        // the image source reports the fault.
        try {
            CdImageSource::fromCue(CueSheet::parse(c.sheet, dir.path()), job);
            ADD_FAILURE() << c.sheet;
        } catch (const Error& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

TEST(CdImageSource, RefusesAudioFilesThatAreNotCdAudio) {
    TempDir dir("audio");
    const auto pcm = fixture::DiscImages::audio(10, 1);
    using fixture::AudioFiles;
    using fixture::WaveFormat;
    // The format values are the WAVE format tag, channels, sample rate and bits per sample. Each
    // of these four files departs from CD audio in one respect, except float.wav, whose tag 3
    // (floating point) comes with 32-bit samples.
    AudioFiles::writeWave(dir / "mono.wav", pcm, WaveFormat{1, 1, 44100, 16});
    AudioFiles::writeWave(dir / "eight.wav", pcm, WaveFormat{1, 2, 44100, 8});
    AudioFiles::writeWave(dir / "fast.wav", pcm, WaveFormat{1, 2, 48000, 16});
    AudioFiles::writeWave(dir / "float.wav", pcm, WaveFormat{3, 2, 44100, 32});
    AudioFiles::writeFlac(dir / "fast.flac", pcm, 48000);
    fixture::writeText(dir / "text.wav", "not audio at all");
    AudioFiles::writeWave(dir / "good.wav", pcm);
    auto truncated = fixture::readFile(dir / "good.wav");
    // Cutting 100 bytes off the end leaves the header untouched, so it promises more data than the
    // file has.
    truncated.resize(truncated.size() - 100);
    fixture::writeFile(dir / "short.wav", truncated);
    fixture::writeFile(dir / "raw.bin", pcm);
    // Only mono.wav is checked against the full sentence with the requirement at its end; the
    // other cases give just the start of their message.
    const std::string cd = "holds PCM audio with 16-bit samples, 1 channel(s) at 44100 Hz; audio tracks need 16-bit "
                           "stereo PCM at 44,100 Hz";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"mono.wav", cd},
        {"eight.wav", "holds PCM audio with 8-bit samples, 2 channel(s) at 44100 Hz"},
        {"fast.wav", "holds PCM audio with 16-bit samples, 2 channel(s) at 48000 Hz"},
        {"float.wav", "holds compressed audio with 32-bit samples"},
        {"fast.flac", "holds FLAC audio with 16-bit samples, 2 channel(s) at 48000 Hz"},
        {"text.wav", "is neither a RIFF WAVE nor a FLAC file"},
        {"short.wav", "is shorter than its WAVE header says (truncated?)"},
        {"raw.bin", "is neither a RIFF WAVE nor a FLAC file"},
    };
    NullJobControl job;
    for (const auto& [file, message] : cases) {
        try {
            CdImageSource::fromCue(
                CueSheet::parse("FILE \"" + file + "\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n", dir.path()), job);
            ADD_FAILURE() << file;
        } catch (const Error& error) {
            // rfind with position 0 can match only at the very start, so this is a prefix test and
            // the rest of the message is free.
            EXPECT_EQ(error.message().rfind("track file \"" + file + "\" " + message, 0), 0u) << error.message();
        }
    }
}

TEST(CdImageSource, ReadsFlacTracksAtAnyOffsetAsTheirPcm) {
    TempDir dir("flac");
    const auto pcm = fixture::DiscImages::audio(40, 2);
    fixture::AudioFiles::writeFlac(dir / "a.flac", pcm);
    NullJobControl job;
    // The sheet says WAVE for a FLAC file, so the format has to be recognized from the file and
    // not from that word.
    const auto source = CdImageSource::fromCue(
        CueSheet::parse("FILE a.flac WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n", dir.path()), job);
    // 40 frames are already a multiple of 4, so no padding is added.
    ASSERT_EQ(source->logicalBytes(), 40u * 2448);
    // Backwards, so that every read seeks.
    for (int frame = 39; frame >= 0; frame -= 3) {
        std::vector<uint8_t> out(2448);
        // Frames 39, 36 and so on down to 0 are read, each compared with the original PCM at the
        // same frame, its byte pairs swapped. A seek that landed even one sample off would show.
        source->read(uint64_t(frame) * 2448, out);
        for (size_t b = 0; b < 2352; ++b)
            ASSERT_EQ(out[b], pcm[size_t(frame) * 2352 + (b ^ 1)]) << frame << " " << b;
    }
}

} // namespace
} // namespace tessaly
