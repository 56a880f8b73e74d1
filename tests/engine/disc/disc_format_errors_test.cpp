// What the TOC, Nero, ECM and hard-disk readers refuse, and how they say it: each message names the reason, and
// the ops layer names the file.
#include "../support/disc_images.h"
#include "../support/ecm_packer.h"
#include "../support/nrg_writer.h"
#include "../support/test_files.h"
#include "ops/engine_api.h"
#include "sheets/toc_sheet.h"
#include "util/error.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace tessaly {
namespace {

using fixture::DiscImages;
using fixture::NrgWriter;
using fixture::TempDir;
using fixture::writeFile;
using fixture::writeText;

// Takes the bytes by value, so the caller's image stays intact for the other cases. at() throws on
// an offset past the end instead of writing there.
std::vector<uint8_t> withByte(std::vector<uint8_t> bytes, size_t at, uint8_t value) {
    bytes.at(at) = value;
    return bytes;
}

std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// A Nero image of two data tracks whose second DAOX record takes the first's extent, or starts 10 sectors
// before the first ends.
std::vector<uint8_t> sharedExtents(const std::vector<uint8_t>& nrg, bool identical) {
    // The offsets follow the DAOX layout: 8 bytes of chunk id and length, 22 bytes of chunk
    // header, then records of 42 bytes. The search takes the first "DAOX" in the image, so the
    // track data ahead of it must not contain that text.
    const std::string chunk = "DAOX";
    const size_t dao = std::search(nrg.begin(), nrg.end(), chunk.begin(), chunk.end()) - nrg.begin();
    const size_t first = dao + 8 + 22, second = first + 42;
    std::vector<uint8_t> out = nrg;
    if (identical) {
        // The 24 bytes at offset 18 of a record are three 8-byte positions, the last of them the
        // end of the track. Copying them gives both tracks the same extent.
        std::copy_n(nrg.begin() + first + 18, 24, out.begin() + second + 18);
    } else {
        // Positions are big-endian, so the end is built from the top byte down and written back in
        // that order. An end of 204800 gives 204800 - 20480 = 184320 for both start fields of the
        // second record; its own end is left alone, so the tracks overlap in part.
        uint64_t end = 0;
        for (int i = 0; i < 8; ++i)
            end = end << 8 | nrg[first + 34 + i];
        for (const size_t field : {second + 18, second + 26})
            for (int i = 0; i < 8; ++i)
                out[field + i] = uint8_t((end - 10 * 2048) >> (56 - 8 * i));
    }
    return out;
}

// The name is more than a label: its extension picks the reader, and the error has to contain the
// file name as well as the expected text.
struct Input {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* error; // found in the record's error
};

TEST(DiscFormatErrors, EachBadInputIsRefusedWithItsReason) {
    TempDir dir("format-errors");
    // Shared by the .toc cases: 100 raw sectors of 2352 bytes, which is 00:01:25 of disc time.
    writeFile(dir / "t.bin", DiscImages::mode1(0, 100, 1));
    const auto ecm = fixture::EcmPacker::pack(DiscImages::mode1(0, 100, 1));
    const NrgWriter::Track data{0x00, 2048, DiscImages::userData(100, 2)};
    const auto nrg = NrgWriter::write({data});
    const auto nrg2 = NrgWriter::write({data, {0x00, 2048, DiscImages::userData(100, 3)}});
    auto text = [](const std::string& s) {
        return std::vector<uint8_t>(s.begin(), s.end());
    };
    const std::string cue = "FILE \"x.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n";
    // 2448 bytes is a 2352-byte sector plus 96 bytes of subchannel. The data is resized to 100
    // whole sectors of that size, so the refusal must come from the subchannel and not from a
    // length that does not fit.
    NrgWriter::Track subchannel = data;
    subchannel.mode = 0x0F;
    subchannel.sectorBytes = 2448;
    subchannel.data.resize(100 * 2448);
    // An ISO 9660 volume descriptor sits in sector 16 and has its "CD001" at byte 1: 16 * 2048 + 1
    // = 0x8001. The 40960 bytes are also 80 sectors of 512, so the hard-disk size check does not
    // refuse the image first.
    std::vector<uint8_t> iso(40960, 0);
    std::copy_n("CD001", 5, iso.begin() + 0x8001);

    // Several cases depend on sizes worked out from the fixtures. cd.img has 32 raw sectors
    // because 32 * 2352 = 75264 = 147 * 512 passes the hard-disk size check. file.toc gives no
    // length, so t.bin's 100 sectors count: 99:59:00 plus 00:01:25 is 100:00:25. mode.nrg changes
    // byte 14 of the first DAOX record, at 204800 + 40 + 30 + 14 = 204884. checksum.bin.ecm flips
    // one bit of sector data, so the records still decode and the checksum is what fails.
    const std::vector<Input> cases = {
        {"unknown.toc", text("TRACK MODE3\nDATAFILE \"t.bin\"\n"), "line 1: unknown track mode MODE3"},
        {"statement.toc", text("TRACK MODE1_RAW\nDATAFILE \"t.bin\"\nFOO\n"), "line 3: unknown statement FOO"},
        {"subchannel.toc", text("TRACK MODE1_RAW RW_RAW\nDATAFILE \"t.bin\"\n"), "subchannel data (RW_RAW)"},
        {"empty.toc", text("CD_ROM\n"), "lists no tracks"},
        {"no data.toc", text("TRACK MODE1_RAW\nTRACK AUDIO\n"), "line 1: track 1 holds no sectors"},
        {"offset.toc", text("TRACK MODE1_RAW\nDATAFILE \"t.bin\" #999999999\n"), "shorter than the start"},
        {"long.toc", text("TRACK MODE1_RAW\nDATAFILE \"t.bin\" 00:10:00\n"), "too short for track 1"},
        {"partial.toc", text("TRACK MODE1_RAW\nDATAFILE \"t.bin\" 1000\n"), "not a whole number of 2352-byte"},
        {"missing.toc", text("TRACK MODE1_RAW\nDATAFILE \"none.bin\"\n"), "\"none.bin\" is missing"},
        {"quote.toc", text("TRACK AUDIO\nFILE \"t.bin\n"), "line 2: a quoted text does not end"},
        {"all pregap.toc", text("TRACK MODE1_RAW\nDATAFILE \"t.bin\"\nSTART\n"), "holds no sectors after its"},
        {"binary.toc", {0, 1, 2, 3}, "not a text file"},
        // A few bytes of sheet cannot ask for more than a CD holds: refused where the sum passes 99:59:74.
        {"hours.toc", text("TRACK AUDIO\nSILENCE 6000:00:00\n"),
         "line 2: the disc would last 6000:00:00, longer than the 99:59:74 a CD can hold"},
        {"zero.toc", text("TRACK MODE1_RAW\nDATAFILE \"t.bin\" 00:01:00\nZERO MODE1_RAW 99:59:00\n"), "line 3: "},
        {"pregap.toc", text("TRACK MODE1_RAW\nPREGAP 1000:00:00\nDATAFILE \"t.bin\"\n"), "line 2: the disc"},
        {"tracks.toc", text("TRACK AUDIO\nSILENCE 60:00:00\nTRACK AUDIO\nSILENCE 40:00:00\n"), "line 4: the disc"},
        {"length.toc", text("TRACK MODE1\nDATAFILE \"t.bin\" 999999999999\n"), "line 2: the disc would last"},
        {"file.toc", text("TRACK MODE1_RAW\nPREGAP 99:59:00\nDATAFILE \"t.bin\"\n"),
         "line 3: the disc would last 100:00:25"},
        {"footer.nrg", cut(nrg, nrg.size() - 4), "without a NER5 or NERO footer"},
        {"chunk.nrg", withByte(nrg, nrg.size() - 4, 0xFF), "chunk list runs past its end"},
        {"subchannel.nrg", NrgWriter::write({subchannel}), "track 1 holds subchannel data"},
        {"same.nrg", sharedExtents(nrg2, true), "track 2 lies on the same bytes of the image as track 1"},
        {"overlap.nrg", sharedExtents(nrg2, false), "track 2 overlaps track 1 in the image"},
        {"mode.nrg", withByte(nrg, 100 * 2048 + 8 + 32 + 8 + 22 + 14, 0x09), "track 1 has the unknown mode 9"},
        {"magic.bin.ecm", withByte(ecm, 0, 'X'), "does not begin as an ECM file does"},
        {"cut.bin.ecm", cut(ecm, ecm.size() / 2), "is cut short"},
        {"checksum.bin.ecm", withByte(ecm, 2000, ecm[2000] ^ 1), "does not match the file's checksum"},
        {"tiny.img", std::vector<uint8_t>(1000, 1), "not a multiple of the 512-byte sector"},
        {"cd.img", DiscImages::mode1(0, 32, 1), "a CD image of raw sectors, not a hard-disk image"},
        {"dvd.img", iso, "name it .iso"},
        {"empty.hdd", {}, "the image is empty"},
        {"disc.cdi", std::vector<uint8_t>(4096, 0), "DiscJuggler (.cdi) images are not read here"},
        {"disc.mds", text("MEDIA DESCRIPTOR"), "convert the image to CUE/BIN first"},
        {"lone.bin.ecm", ecm, "an ECM file holds no track list"},
    };
    for (const Input& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::path input = dir / c.name;
        if (input.extension() == ".ecm") {
            // Read through a sheet, as ECM files are.
            std::filesystem::create_directory(dir / "packed");
            writeFile(dir / "packed" / c.name, c.bytes);
            writeText(dir / "packed" / "x.cue", cue);
            std::filesystem::rename(dir / "packed" / c.name, dir / "packed" / "x.bin.ecm");
            // The sheet names x.bin, which does not exist, so the reader has to find x.bin.ecm in
            // its place. The lone case passes the ECM file itself. c.name is made a std::string
            // because comparing two char pointers would compare addresses.
            input = std::string(c.name) == "lone.bin.ecm" ? dir / "packed" / "x.bin.ecm" : dir / "packed" / "x.cue";
        } else {
            writeFile(input, c.bytes);
        }
        // compress reports failure in the JSON it returns, so nothing is caught here.
        const auto record =
            nlohmann::json::parse(EngineApi::compress(input.c_str(), (dir / "out.chd").c_str(), "zlib", 0, 0, 0));
        EXPECT_FALSE(record["success"]);
        const std::string error = record.value("error", "");
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_NE(error.find(input.filename().string()), std::string::npos) << error;
        // A refused input must leave no output file. The cases share this path, so a leftover
        // would also show up in the ones after it.
        EXPECT_FALSE(std::filesystem::exists(dir / "out.chd"));
        // Clears the ECM folder for the next case; for other inputs there is nothing to remove,
        // which remove_all accepts.
        std::filesystem::remove_all(dir / "packed");
    }
}

TEST(DiscFormatErrors, ASheetMayFillTheWholeDiscAndNoMore) {
    // 99:59:74 is 99 * 4500 + 59 * 75 + 74 = 449999 frames, the most a sheet may hold. The sum
    // runs over tracks and counts pregaps: 225000 + 224999 gives the same 449999. One frame more
    // makes 450000 and throws.
    EXPECT_NO_THROW(TocSheet::parse("TRACK AUDIO\nSILENCE 99:59:74\n", "."));
    EXPECT_NO_THROW(TocSheet::parse("TRACK AUDIO\nSILENCE 50:00:00\nTRACK AUDIO\nPREGAP 49:59:74\n", "."));
    EXPECT_THROW(TocSheet::parse("TRACK AUDIO\nSILENCE 99:59:74\nSILENCE 00:00:01\n", "."), Error);
}

TEST(DiscFormatErrors, EcmDamageNamesTheFileAndTheOffset) {
    TempDir dir("ecm-damage");
    auto ecm = fixture::EcmPacker::pack(DiscImages::mode1(0, 100, 1));
    // Byte 4 is the first after the "ECM" magic and its zero. The top bit of a head byte says that
    // another follows; the first byte holds 5 bits of the count and later ones 7. Five bytes of
    // 0xFF thus give 5 + 4 * 7 = 33 bits and still ask for more.
    ecm[4] = 0xFF; // a head whose count never ends
    ecm[5] = 0xFF;
    ecm[6] = 0xFF;
    ecm[7] = 0xFF;
    ecm[8] = 0xFF;
    writeFile(dir / "x.bin.ecm", ecm);
    writeText(dir / "x.cue", "FILE \"x.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n");
    const auto record =
        nlohmann::json::parse(EngineApi::compress((dir / "x.cue").c_str(), (dir / "out.chd").c_str(), "zlib", 0, 0, 0));
    // The whole message is compared: the input's name in front, then the ECM file it led to.
    // Offset 4 is where the bad head starts, not the byte at which reading stopped.
    EXPECT_EQ(record.value("error", ""), "x.cue: ECM file \"x.bin.ecm\" is damaged at byte offset 4: a record "
                                         "head is too long");
}

TEST(DiscFormatErrors, AnImgBesideACcdIsTheCloneCdSetsImage) {
    TempDir dir("clone-img");
    // 100 raw sectors are 235200 bytes, not a multiple of 512, yet the error has to point to the
    // .ccd file, since that is what tells the user how to go on.
    writeFile(dir / "game.img", DiscImages::mode1(0, 100, 1));
    writeText(dir / "game.ccd", "[CloneCD]\nVersion=3\n");
    const auto record = nlohmann::json::parse(
        EngineApi::compress((dir / "game.img").c_str(), (dir / "out.chd").c_str(), "zlib", 0, 0, 0));
    EXPECT_FALSE(record["success"]);
    EXPECT_NE(record.value("error", "").find("create from its .ccd file"), std::string::npos) << record.dump();
}

} // namespace
} // namespace tessaly
