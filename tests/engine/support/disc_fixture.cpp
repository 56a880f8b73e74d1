/*
 * Generates sector data with DiscImages, writes it as track files and adds a CUE or GDI sheet that
 * describes them; the ISO and hard disk cases return a bare image instead. The times and addresses
 * in the sheets are literals that must agree with the frame counts passed to the generators, so
 * changing one means changing the other. CUE times are minutes:seconds:frames with 75 frames to
 * the second.
 */
#include "disc_fixture.h"

#include "disc_images.h"
#include "test_files.h"

namespace tessaly::fixture {

namespace {

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

} // namespace

DiscFiles DiscFixture::mixedMode(const std::filesystem::path& folder) {
    DiscFiles files;
    // An audio entry begins with its 150 pregap frames, silent in tracks 2 and 4 and a tone in
    // track 3, followed by the track proper.
    const std::vector<std::vector<uint8_t>> tracks = {
        DiscImages::mode1(0, 450, 1),
        concat({DiscImages::audio(150, 2, true), DiscImages::audio(301, 3)}),
        concat({DiscImages::audio(150, 4), DiscImages::audio(250, 5)}),
        concat({DiscImages::audio(150, 6, true), DiscImages::audio(203, 7)}),
    };
    std::string sheet;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const std::string name = "Mixed Game (Track " + std::to_string(i + 1) + ").bin";
        writeFile(folder / name, tracks[i]);
        files.tracks.push_back(folder / name);
        sheet += "FILE \"" + name + "\" BINARY\r\n";
        if (i == 0) {
            sheet += "  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n";
        } else {
            // INDEX 01 at 00:02:00 lies 2 x 75 = 150 frames into the file, just past the pregap.
            // The fixed 0 before the number suits up to nine tracks.
            sheet +=
                "  TRACK 0" + std::to_string(i + 1) + " AUDIO\r\n    INDEX 00 00:00:00\r\n    INDEX 01 00:02:00\r\n";
        }
    }
    files.sheet = folder / "Mixed Game.cue";
    writeText(files.sheet, sheet);
    return files;
}

DiscFiles DiscFixture::dataAndAudio(const std::filesystem::path& folder, const std::string& name) {
    DiscFiles files;
    files.tracks.push_back(folder / (name + ".bin"));
    // Data fills frames 0 to 199, so the audio starts at frame 200 = 2 x 75 + 50, which the sheet
    // writes as 00:02:50.
    writeFile(files.tracks.back(), concat({DiscImages::mode1(0, 200, 3), DiscImages::audio(300, 4)}));
    files.sheet = folder / (name + ".cue");
    writeText(files.sheet, "FILE \"" + name +
                               ".bin\" BINARY\n  TRACK 01 MODE1/2352\n"
                               "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:02:50\n");
    return files;
}

DiscFiles DiscFixture::mode2SingleBin(const std::filesystem::path& folder) {
    DiscFiles files;
    // Start frames add up through the shared file: track 2's pregap at 500 (00:06:50), its INDEX
    // 01 at 650 (00:08:50), and track 3 at 650 + 222 = 872 (00:11:47).
    writeFile(folder / "Single.bin", concat({DiscImages::mode2(0, 500, 11), DiscImages::audio(150, 12),
                                             DiscImages::audio(222, 13), DiscImages::audio(201, 14)}));
    files.tracks.push_back(folder / "Single.bin");
    files.sheet = folder / "Single.cue";
    writeText(files.sheet, "FILE \"Single.bin\" BINARY\n"
                           "  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                           "  TRACK 02 AUDIO\n    INDEX 00 00:06:50\n    INDEX 01 00:08:50\n"
                           "  TRACK 03 AUDIO\n    INDEX 01 00:11:47\n");
    return files;
}

DiscFiles DiscFixture::gdrom(const std::filesystem::path& folder) {
    DiscFiles files;
    writeFile(folder / "track01.bin", DiscImages::mode1(0, 302, 21));
    writeFile(folder / "track02.raw", DiscImages::audio(301, 22));
    // The sector headers count from 45000, the same start address the sheet gives for this track.
    writeFile(folder / "track 03.bin", DiscImages::mode1(45000, 405, 23));
    files.tracks = {folder / "track01.bin", folder / "track02.raw", folder / "track 03.bin"};
    files.sheet = folder / "disc.gdi";
    // The track count, then per track its number, start LBA, type (4 data, 0 audio), sector size,
    // file and offset. Track 2 starts at 452, 150 frames after the 302 of track 1, a gap that no
    // file stores. The third name needs its quotes because of the blank.
    writeText(files.sheet, "3\n1 0 4 2352 track01.bin 0\n2 452 0 2352 track02.raw 0\n"
                           "3 45000 4 2352 \"track 03.bin\" 0\n");
    return files;
}

std::filesystem::path DiscFixture::iso(const std::filesystem::path& folder) {
    const std::filesystem::path content = folder / "iso-content";
    std::filesystem::create_directories(content / "DATA");
    writeFile(content / "DATA" / "LEVELS.DAT", DiscImages::userData(300, 31));
    writeFile(content / "MOVIE.BIN", DiscImages::audio(100, 32));
    writeText(content / "README.TXT", "A small image for the engine tests.\n");
    const std::filesystem::path image = folder / "dvd.iso";
    run("xorriso -as mkisofs -quiet -V TESSALY -o " + quoted(image) + " " + quoted(content));
    std::filesystem::remove_all(content);
    return image;
}

std::filesystem::path DiscFixture::hardDisk(const std::filesystem::path& folder) {
    // 4 cylinders of 16 heads and 63 sectors: the geometry the reference tool picks for this size.
    const std::filesystem::path image = folder / "disk.img";
    // 4 x 16 x 63 = 4,032 sectors of 512 bytes; a quarter of that is 1,008 blocks of 2,048 bytes,
    // or 2,064,384 bytes.
    writeFile(image, DiscImages::userData(4 * 16 * 63 / 4, 41));
    return image;
}

} // namespace tessaly::fixture
