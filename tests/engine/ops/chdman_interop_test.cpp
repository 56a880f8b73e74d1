// End-to-end: images made here, compressed by the reference tool or by us, read back by the other.
#include "../support/chdman_info.h"
#include "../support/disc_fixture.h"
#include "../support/disc_images.h"
#include "../support/test_files.h"
#include "hash/multi_hasher.h"
#include "ops/engine_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaly {
namespace {

using fixture::capture;
using fixture::quoted;
using fixture::readFile;
using fixture::readText;
using fixture::run;
using fixture::sha1Hex;

nlohmann::json parse(const std::string& record) {
    return nlohmann::json::parse(record);
}

std::string infoField(const std::filesystem::path& chd, const std::string& label) {
    return fixture::ChdmanInfo::field(chd, label);
}

std::string trackMetadata(const std::filesystem::path& chd) {
    return fixture::ChdmanInfo::trackMetadata(chd);
}

// Looks for chdman's success phrase instead of using an exit code. Stderr is merged into the
// captured text, so the phrase is found on whichever stream it is printed.
bool verifies(const std::filesystem::path& chd) {
    return capture("chdman verify -i " + quoted(chd) + " 2>&1").find("verification successful") != std::string::npos;
}

// Cuts whole raw frames of 2352 bytes out of an image. For example, slice(whole, 500, 372) copies
// bytes 1176000 up to, but not including, 2050944. There is no bounds check, so fromFrame + frames
// must not pass the end of the image.
std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, size_t fromFrame, size_t frames) {
    return std::vector<uint8_t>(bytes.begin() + fromFrame * 2352, bytes.begin() + (fromFrame + frames) * 2352);
}

// The images and the reference tool's CHDs of them take seconds to make, and every test runs in its own
// process, so they are made once per build folder and shared (read only) by all tests.
class ChdmanInterop : public ::testing::Test {
protected:
    // Without chdman this returns early and leaves dir empty, which is the sign SetUp uses to skip
    // every test of the suite.
    static void SetUpTestSuite() {
        if (!fixture::haveChdman())
            return;
        // Bump the number when the fixtures change.
        const std::filesystem::path cache = std::filesystem::path(TESSALY_TEST_TMP) / "chdman-fixtures-2";
        // The marker file, and not the folder, decides whether the cache is usable. It is written
        // after all fixtures and moves with them in one rename, so a process that sees it also
        // sees everything made before it.
        if (!std::filesystem::exists(cache / "complete")) {
            fixture::TempDir build("chdman-fixtures");
            makeFixtures(build.path());
            fixture::writeText(build / "complete", "");
            std::error_code raced; // another test process may have finished first
            std::filesystem::create_directories(cache.parent_path());
            // If another process has put its folder there already, the rename fails on the
            // non-empty target. The error goes into raced and is ignored, since the other
            // process's fixtures serve just as well.
            std::filesystem::rename(build.path(), cache, raced);
        }
        dir = cache;
        const auto src = cache / "src";
        // The paths are spelled out instead of taken from makeFixtures, because a process that
        // finds the cache ready never calls it. They must therefore match the names DiscFixture
        // gives its files.
        mixed = {src / "Mixed Game.cue", {}};
        for (int n = 1; n <= 4; ++n)
            mixed.tracks.push_back(src / ("Mixed Game (Track " + std::to_string(n) + ").bin"));
        single = {src / "Single.cue", {src / "Single.bin"}};
        gdrom = {src / "disc.gdi", {src / "track01.bin", src / "track02.raw", src / "track 03.bin"}};
        iso = src / "dvd.iso";
        disk = src / "disk.img";
    }
    void SetUp() override {
        if (dir.empty())
            GTEST_SKIP() << "chdman is not installed";
    }

    // The locals here hide the static members of the same names. They point into the temporary
    // build folder, which is renamed afterwards, so they must not be kept. The statics are set
    // from the cache path instead.
    static void makeFixtures(const std::filesystem::path& d) {
        std::filesystem::create_directories(d / "src");
        const auto mixed = fixture::DiscFixture::mixedMode(d / "src");
        const auto single = fixture::DiscFixture::mode2SingleBin(d / "src");
        const auto gdrom = fixture::DiscFixture::gdrom(d / "src");
        const auto iso = fixture::DiscFixture::iso(d / "src");
        const auto disk = fixture::DiscFixture::hardDisk(d / "src");
        run("chdman createcd -i " + quoted(mixed.sheet) + " -o " + quoted(d / "mixed.chd"));
        run("chdman createcd -i " + quoted(single.sheet) + " -o " + quoted(d / "single.chd"));
        run("chdman createcd -i " + quoted(gdrom.sheet) + " -o " + quoted(d / "gdrom.chd"));
        run("chdman createhd -i " + quoted(disk) + " -o " + quoted(d / "disk.chd"));
        // The parent is named with -op, so mixed.chd has to exist before this command runs. The
        // child holds the disc of single.chd, which is why the tests expect the same tracks from
        // both.
        run("chdman createcd -i " + quoted(single.sheet) + " -o " + quoted(d / "child.chd") + " -op " +
            quoted(d / "mixed.chd"));
        // Made with createraw, so the image is expected to be reported as RAW and not as a DVD. A
        // hunk of 4096 bytes holds two units of 2048.
        run("chdman createraw -us 2048 -hs 4096 -c lzma,zlib,huff,flac -i " + quoted(iso) + " -o " +
            quoted(d / "dvd.chd"));
    }

    // Set once per process by SetUpTestSuite and only read afterwards. The files they name are
    // shared with other test processes, so a test that needs to write beside a CHD copies it to
    // its own TempDir first.
    static std::filesystem::path dir;
    static fixture::DiscFiles mixed, single, gdrom;
    static std::filesystem::path iso, disk;
};

std::filesystem::path ChdmanInterop::dir;
fixture::DiscFiles ChdmanInterop::mixed, ChdmanInterop::single, ChdmanInterop::gdrom;
std::filesystem::path ChdmanInterop::iso, ChdmanInterop::disk;

// Each track's digests must be those of the source file the track came from, so what the engine
// hashes has to be the original bytes, without the padding or byte order a CHD uses inside.
TEST_F(ChdmanInterop, HashesEqualTheDigestsOfTheSourceFiles) {
    // The single disc keeps its three tracks in one .bin, so its expected files are cut out of it:
    // frames 0 to 499, 500 to 871 and 872 to 1072.
    const auto whole = readFile(single.tracks[0]);
    struct Case {
        std::string chd;
        std::vector<std::vector<uint8_t>> files;
        std::vector<std::string> types;
    };
    const std::vector<Case> cases = {
        {"mixed.chd",
         {readFile(mixed.tracks[0]), readFile(mixed.tracks[1]), readFile(mixed.tracks[2]), readFile(mixed.tracks[3])},
         {"MODE1/2352", "AUDIO", "AUDIO", "AUDIO"}},
        {"single.chd",
         {slice(whole, 0, 500), slice(whole, 500, 372), slice(whole, 872, 201)},
         {"MODE2/2352", "AUDIO", "AUDIO"}},
        {"gdrom.chd",
         {readFile(gdrom.tracks[0]), readFile(gdrom.tracks[1]), readFile(gdrom.tracks[2])},
         {"MODE1/2352", "AUDIO", "MODE1/2352"}},
        {"disk.chd", {readFile(disk)}, {"HDD"}},
        {"dvd.chd", {readFile(iso)}, {"RAW"}},
        // A child of mixed.chd, which lies beside it.
        {"child.chd",
         {slice(whole, 0, 500), slice(whole, 500, 372), slice(whole, 872, 201)},
         {"MODE2/2352", "AUDIO", "AUDIO"}},
    };
    for (const Case& c : cases) {
        const auto record = parse(EngineApi::hash((dir / c.chd).c_str(), "sha1,md5,crc32,sha256,xxh3"));
        ASSERT_TRUE(record["success"]) << record.dump();
        // Only the child has a parent to report. Its parent is found without being named, because
        // mixed.chd lies in the same folder.
        EXPECT_EQ(record["parents"].size(), c.chd == "child.chd" ? 1u : 0u) << c.chd;
        ASSERT_EQ(record["tracks"].size(), c.files.size()) << c.chd;
        for (size_t i = 0; i < c.files.size(); ++i) {
            const auto& track = record["tracks"][i];
            EXPECT_EQ(track["track"], i + 1);
            EXPECT_EQ(track["type"], c.types[i]) << c.chd;
            EXPECT_EQ(track["size"], c.files[i].size()) << c.chd;
            EXPECT_EQ(track["sha1"], sha1Hex(c.files[i])) << c.chd << " track " << i + 1;
            // The four other digests are computed over the same source bytes with the engine's own
            // hasher, then looked up in the record under the name that hasher gives each
            // algorithm.
            MultiHasher hasher({HashAlgorithm::Md5, HashAlgorithm::Crc32, HashAlgorithm::Sha256, HashAlgorithm::Xxh3});
            hasher.update(c.files[i].data(), c.files[i].size());
            for (const auto& [algorithm, digest] : hasher.finish())
                EXPECT_EQ(track[MultiHasher::algorithmName(algorithm)], digest) << c.chd;
        }
    }
}

// Both tools extract the same CHD into separate folders, and the folder listings, the sheet and
// the image must all agree.
TEST_F(ChdmanInterop, SingleBinExtractEqualsTheReferenceToolsByteForByte) {
    for (const std::string name : {"mixed", "single"}) {
        fixture::TempDir ours("ours"), theirs("theirs");
        const std::filesystem::path chd = dir / (name + ".chd");
        // The reference output is named after the CHD because the engine names its files that way.
        // The .bin name also appears inside the sheet, so another name would make the sheets
        // differ.
        ASSERT_EQ(run("chdman extractcd -i " + quoted(chd) + " -o " + quoted(theirs / (name + ".cue"))), 0);
        const auto record = parse(EngineApi::extract(chd.c_str(), ours.path().c_str(), 0, 0));
        ASSERT_TRUE(record["success"]) << record.dump();
        EXPECT_EQ(record["detected_type"], "CD-ROM");
        EXPECT_EQ(record["output_path"], (ours / (name + ".cue")).string());
        // The order is part of the check: the image comes first and the sheet last.
        EXPECT_EQ(record["files"],
                  nlohmann::json::array({(ours / (name + ".bin")).string(), (ours / (name + ".cue")).string()}));
        EXPECT_EQ(ours.list(), theirs.list());
        EXPECT_EQ(readFile(ours / (name + ".cue")), readFile(theirs / (name + ".cue"))) << name;
        EXPECT_EQ(readFile(ours / (name + ".bin")), readFile(theirs / (name + ".bin"))) << name;
        // The byte count covers the sheet as well as the image.
        EXPECT_EQ(record["bytes_written"], std::filesystem::file_size(ours / (name + ".cue")) +
                                               std::filesystem::file_size(ours / (name + ".bin")));
    }
    fixture::TempDir ours("ours");
    parse(EngineApi::extract((dir / "single.chd").c_str(), ours.path().c_str(), 0, 0));
    // The source of this disc was already a single .bin, so the extract can be compared with the
    // original dump directly and not only with the other tool's output.
    EXPECT_EQ(readFile(ours / "single.bin"), readFile(single.tracks[0]));
}

// With both trailing options set to 1 the extract writes one file per track, and these must equal
// the files the disc was made from.
TEST_F(ChdmanInterop, RedumpExtractGivesBackTheDumpAndItsSheet) {
    fixture::TempDir ours("redump");
    // The output names come from the CHD's name, so the copy is called "Mixed Game" to get the
    // names used in the original sheet. The empty output path in the next call puts the files
    // beside this copy.
    std::filesystem::copy_file(dir / "mixed.chd", ours / "Mixed Game.chd");
    const auto record = parse(EngineApi::extract((ours / "Mixed Game.chd").c_str(), "", 1, 1));
    ASSERT_TRUE(record["success"]) << record.dump();
    // Four track files and the sheet.
    EXPECT_EQ(record["files"].size(), 5u);
    EXPECT_EQ(readFile(ours / "Mixed Game.cue"), readFile(mixed.sheet));
    for (const auto& track : mixed.tracks)
        EXPECT_EQ(readFile(ours / track.filename()), readFile(track)) << track;
}

// A disc database publishes the dump's sheet with its own file names: the record's sheet, with those names put
// into its FILE lines in track order, must equal it byte for byte, and equal what the redump extract writes.
TEST_F(ChdmanInterop, HashRecordCarriesTheSheetOfTheRedumpExtract) {
    // copyAs renames the CHD before hashing, which shows that the sheet follows the file's current
    // name. hasSheet is false for the GD-ROM and the hard disk, whose records must not contain the
    // field at all.
    struct Case {
        std::string chd, copyAs, kind;
        bool hasSheet;
    };
    const std::vector<Case> cases = {
        {"mixed.chd", "Mixed Game.chd", "CD-ROM", true}, {"mixed.chd", "renamed.chd", "CD-ROM", true},
        {"single.chd", "Single.chd", "CD-ROM", true},    {"gdrom.chd", "gdrom.chd", "GD-ROM", false},
        {"disk.chd", "disk.chd", "Hard disk", false},
    };
    for (const Case& c : cases) {
        fixture::TempDir work("sheet");
        std::filesystem::copy_file(dir / c.chd, work / c.copyAs);
        const auto record = parse(EngineApi::hash((work / c.copyAs).c_str(), "crc32"));
        ASSERT_TRUE(record["success"]) << record.dump();
        EXPECT_EQ(record["detected_type"], c.kind);
        // An ASSERT, because the lookup of the sheet further down relies on the field being there.
        ASSERT_EQ(record.contains("redump_cue"), c.hasSheet) << c.copyAs;
        if (!c.hasSheet)
            continue;
        const std::string sheet = record["redump_cue"];
        ASSERT_TRUE(parse(EngineApi::extract((work / c.copyAs).c_str(), "", 1, 1))["success"]);
        const auto stem = std::filesystem::path(c.copyAs).stem().string();
        EXPECT_EQ(sheet, readText(work / (stem + ".cue"))) << c.copyAs;
        if (c.chd == "mixed.chd") {
            std::string renamed = sheet;
            // Swaps the CHD's stem for the dump's name in each FILE line, so "renamed (Track
            // 2).bin" becomes "Mixed Game (Track 2).bin". The search resumes at at + 1 because,
            // when the stem already is "Mixed Game", the replaced text matches again at the same
            // place and the loop would never end.
            for (size_t at = renamed.find(stem + " (Track"); at != std::string::npos;
                 at = renamed.find(stem + " (Track", at + 1))
                renamed.replace(at, stem.size(), "Mixed Game");
            EXPECT_EQ(renamed, readText(mixed.sheet)) << c.copyAs;
        }
    }
}

// The options that split a CD into a Redump set are given here too, yet a GD-ROM must still come
// out exactly as chdman writes it.
TEST_F(ChdmanInterop, GdromExtractEqualsTheReferenceTools) {
    fixture::TempDir ours("gd"), theirs("gd");
    ASSERT_EQ(run("chdman extractcd -i " + quoted(dir / "gdrom.chd") + " -o " + quoted(theirs / "gdrom.gdi")), 0);
    const auto record = parse(EngineApi::extract((dir / "gdrom.chd").c_str(), ours.path().c_str(), 1, 1));
    ASSERT_TRUE(record["success"]) << record.dump();
    EXPECT_EQ(record["detected_type"], "GD-ROM");
    EXPECT_EQ(ours.list(), theirs.list());
    for (const std::string& name : theirs.list())
        EXPECT_EQ(readFile(ours / name), readFile(theirs / name)) << name;
    // The names are built from the stem and a two-digit track number: gdrom01.bin, gdrom02.raw and
    // gdrom03.bin. Only the second track, at index 1, is audio and gets .raw.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(readFile(ours / ("gdrom0" + std::to_string(i + 1) + (i == 1 ? ".raw" : ".bin"))),
                  readFile(gdrom.tracks[i]));
}

// The same image is stored with each codec alone, uncompressed, and with all four together, so
// each decoder is exercised on its own before the mix.
TEST_F(ChdmanInterop, ImagesComeBackWhateverTheCodec) {
    const auto image = readFile(iso);
    for (const std::string codecs : {"lzma", "zlib", "huff", "flac", "none", "lzma,zlib,huff,flac"}) {
        fixture::TempDir work("raw");
        const auto chd = work / "image.chd";
        ASSERT_EQ(run("chdman createraw -us 2048 -hs 4096 -c " + codecs + " -i " + quoted(iso) + " -o " + quoted(chd)),
                  0);
        // An empty output path extracts beside the CHD. A raw image carries no media type, so the
        // file comes back as image.bin although its source was an .iso.
        const auto record = parse(EngineApi::extract(chd.c_str(), "", 0, 0));
        ASSERT_TRUE(record["success"]) << codecs << record.dump();
        EXPECT_EQ(record["detected_type"], "Raw");
        EXPECT_EQ(readFile(work / "image.bin"), image) << codecs;
    }
    // The hard disk's media type gives the extension .img, and the stem again comes from the CHD.
    fixture::TempDir work("hd");
    const auto record = parse(EngineApi::extract((dir / "disk.chd").c_str(), work.path().c_str(), 0, 0));
    ASSERT_TRUE(record["success"]) << record.dump();
    EXPECT_EQ(record["detected_type"], "Hard disk");
    EXPECT_EQ(readFile(work / "disk.img"), readFile(disk));
}

TEST_F(ChdmanInterop, ReadSummarisesWithoutDecoding) {
    const auto record = parse(EngineApi::read((dir / "mixed.chd").c_str()));
    ASSERT_TRUE(record["success"]) << record.dump();
    const std::string text = record["formatted"];
    // The spaces after each label are part of the match, so a change in the summary's column width
    // breaks this test. The 150 pregap frames are two seconds at 75 frames per second.
    for (const char* line : {"File:         mixed.chd", "CHD version:  5", "Media:        CD-ROM (4 tracks)",
                             "Codecs:       cdlz, cdzl, cdfl", "Track 2:      AUDIO, 451 frames, pregap 150 (in data)"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // The expected digest is read from chdman's own report, which spells the label "Data SHA1:"
    // where the summary says "Data SHA-1:".
    EXPECT_NE(text.find("Data SHA-1:   " + infoField(dir / "mixed.chd", "Data SHA1:")), std::string::npos) << text;
    const auto disk = parse(EngineApi::read((dir / "disk.chd").c_str()));
    // The geometry multiplies out to the disk's size: 4 x 16 x 63 x 512 = 2064384 bytes.
    EXPECT_NE(std::string(disk["formatted"]).find("Geometry:     4 cylinders, 16 heads, 63 sectors, 512 bytes"),
              std::string::npos)
        << disk.dump();
}

// Inputs are sheets, an .iso and finished CHDs, so compressing a CHD again is held to the same
// digests as compressing its source.
TEST_F(ChdmanInterop, CreatedChdsMatchTheReferenceToolsAndVerify) {
    struct Case {
        std::filesystem::path input;
        std::string reference; // the reference tool's CHD of the same input, or empty
    };
    const std::vector<Case> cases = {
        {mixed.sheet, "mixed.chd"},       {single.sheet, "single.chd"},   {gdrom.sheet, "gdrom.chd"}, {iso, ""},
        {dir / "mixed.chd", "mixed.chd"}, {dir / "disk.chd", "disk.chd"},
    };
    for (const Case& c : cases) {
        fixture::TempDir out("create");
        const auto record = parse(EngineApi::compress(c.input.c_str(), out.path().c_str(), "chdman", 0, 0, 0));
        ASSERT_TRUE(record["success"]) << c.input << record.dump();
        const std::filesystem::path chd = record["output_path"].get<std::string>();
        // Given a folder as output, the engine names the CHD after the input's stem, so "Mixed
        // Game.cue" becomes "Mixed Game.chd".
        EXPECT_EQ(chd, out / (c.input.stem().string() + ".chd"));
        EXPECT_TRUE(verifies(chd)) << c.input;
        if (!c.reference.empty()) {
            const auto reference = dir / c.reference;
            // The data digest covers the image alone, while the overall one covers the metadata
            // too. Comparing both, and then the track metadata as text, shows which part differs
            // when a case fails.
            EXPECT_EQ(infoField(chd, "Data SHA1:"), infoField(reference, "Data SHA1:")) << c.input;
            EXPECT_EQ(infoField(chd, "SHA1:"), infoField(reference, "SHA1:")) << c.input;
            EXPECT_EQ(trackMetadata(chd), trackMetadata(reference)) << c.input;
        }
    }
    // The reference tool's extract of our CD gives the source bytes back.
    fixture::TempDir out("create"), back("back");
    // An empty codec list selects the default for CDs, which the last line of this test pins to
    // cdlz,cdzl,cdfl.
    const auto record = parse(EngineApi::compress(single.sheet.c_str(), out.path().c_str(), "", 0, 0, 0));
    ASSERT_TRUE(record["success"]) << record.dump();
    ASSERT_EQ(run("chdman extractcd -i " + quoted(out / "Single.chd") + " -o " + quoted(back / "x.cue")), 0);
    EXPECT_EQ(readFile(back / "x.bin"), readFile(single.tracks[0]));
    EXPECT_EQ(record["codec_used"], "cdlz,cdzl,cdfl");
}

// The chosen codecs may differ from chdman's, so the compressed files cannot be compared. The
// track digests and the data SHA-1 depend only on the decoded image and must stay the same in each
// mode.
TEST_F(ChdmanInterop, BestAndAutoOutputsReadBackToTheSource) {
    for (const std::string mode : {"best", "auto", "zstd,lzma,zlib,flac"}) {
        fixture::TempDir out("modes");
        const auto record = parse(EngineApi::compress(mixed.sheet.c_str(), out.path().c_str(), mode.c_str(), 0, 0, 2));
        ASSERT_TRUE(record["success"]) << mode << record.dump();
        const std::filesystem::path chd = record["output_path"].get<std::string>();
        const auto hashes = parse(EngineApi::hash(chd.c_str(), "sha1"));
        ASSERT_TRUE(hashes["success"]) << hashes.dump();
        for (size_t i = 0; i < mixed.tracks.size(); ++i)
            EXPECT_EQ(hashes["tracks"][i]["sha1"], sha1Hex(readFile(mixed.tracks[i]))) << mode;
        const std::string summary = parse(EngineApi::read(chd.c_str()))["formatted"];
        EXPECT_NE(summary.find("Data SHA-1:   " + infoField(dir / "mixed.chd", "Data SHA1:")), std::string::npos)
            << mode;
        // Only the "best" output is also given to chdman. The other modes are checked by reading
        // them back with the engine.
        if (mode == "best") {
            EXPECT_TRUE(verifies(chd));
        }
    }
    fixture::TempDir out("modes");
    // Here the output path is a file name and not a folder, and the CHD must appear under exactly
    // that name.
    const auto best = parse(EngineApi::compress(iso.c_str(), (out / "best.chd").c_str(), "best", 0, 0, 0));
    ASSERT_TRUE(best["success"]) << best.dump();
    EXPECT_TRUE(verifies(out / "best.chd"));
    const auto record = parse(EngineApi::compress(iso.c_str(), (out / "x.chd").c_str(), "auto", 0, 0, 0));
    ASSERT_TRUE(record["success"]) << record.dump();
    // For this DVD image "auto" must settle on zstd alone.
    EXPECT_EQ(record["codec_used"], "zstd");
    fixture::TempDir back("back");
    ASSERT_TRUE(parse(EngineApi::extract((out / "x.chd").c_str(), back.path().c_str(), 0, 0))["success"]);
    // The extracted file takes its stem from x.chd, and its .iso extension shows that the CHD was
    // recorded as a DVD, unlike the createraw image above, which came back as .bin.
    EXPECT_EQ(readFile(back / "x.iso"), readFile(iso));
}

// The child is copied to a folder of its own, so the search beside it finds no parent. Hash,
// extract and compress must then fail with one identical message.
TEST_F(ChdmanInterop, ChildWithoutItsParentFailsNamingTheParent) {
    // The parent is identified by its overall SHA-1 and not by the digest of its data alone.
    const std::string parent = infoField(dir / "mixed.chd", "SHA1:");
    fixture::TempDir alone("alone");
    std::filesystem::copy_file(dir / "child.chd", alone / "child.chd");
    const std::string child = (alone / "child.chd").string();
    const std::string expected =
        "child.chd: Needs its parent CHD (SHA-1 " + parent + "); looked in " + alone.path().string();
    fixture::TempDir out("child");
    EXPECT_EQ(parse(EngineApi::hash(child.c_str(), ""))["error"], expected);
    EXPECT_EQ(parse(EngineApi::extract(child.c_str(), out.path().c_str(), 1, 0))["error"], expected);
    EXPECT_EQ(parse(EngineApi::compress(child.c_str(), out.path().c_str(), "", 0, 0, 0))["error"], expected);
    // None of the failed calls may leave a file in the output folder.
    EXPECT_TRUE(out.list().empty());
    // Reading still works without the parent, and the summary names it and says where it was
    // looked for.
    const std::string summary = parse(EngineApi::read(child.c_str()))["formatted"];
    EXPECT_NE(summary.find("Parent SHA-1: " + parent), std::string::npos) << summary;
    // The first 11 characters of the message are the file name, colon and space ("child.chd: ").
    // The summary shows the rest of the message after its own label.
    EXPECT_NE(summary.find("Parent:       " + expected.substr(11)), std::string::npos) << summary;
}

// Covers tracks stored with fewer than 2352 bytes per sector, next to an audio track that has its
// pregap in the file.
TEST_F(ChdmanInterop, CookedTracksMatchTheReferenceTool) {
    fixture::TempDir work("cooked");
    std::filesystem::create_directories(work / "ref");
    fixture::writeFile(work / "data.iso", fixture::DiscImages::userData(300, 51));
    auto mode2 = fixture::DiscImages::userData(120, 52);
    // Sets the length to exactly 100 sectors of 2336 bytes, 233600 in all, so that the MODE2/2336
    // track ends on a sector boundary.
    mode2.resize(100 * 2336);
    fixture::writeFile(work / "form.bin", mode2);
    fixture::writeFile(work / "music.bin", fixture::DiscImages::audio(200, 53));
    // In the last track INDEX 01 lies one second after INDEX 00, so 75 of its 200 frames are
    // pregap held in the file and 125 follow it.
    fixture::writeText(work / "cooked.cue", "FILE \"data.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                                            "FILE \"form.bin\" BINARY\n  TRACK 02 MODE2/2336\n    INDEX 01 00:00:00\n"
                                            "FILE \"music.bin\" BINARY\n  TRACK 03 AUDIO\n    INDEX 00 00:00:00\n"
                                            "    INDEX 01 00:01:00\n");
    // The reference CHD goes into its own subfolder because the engine's CHD below has the same
    // name, cooked.chd.
    ASSERT_EQ(run("chdman createcd -i " + quoted(work / "cooked.cue") + " -o " + quoted(work / "ref" / "cooked.chd")),
              0);
    const auto created = parse(EngineApi::compress((work / "cooked.cue").c_str(), work.path().c_str(), "", 0, 0, 0));
    ASSERT_TRUE(created["success"]) << created.dump();
    EXPECT_EQ(infoField(work / "cooked.chd", "SHA1:"), infoField(work / "ref" / "cooked.chd", "SHA1:"));
    fixture::TempDir ours("cooked-ours"), theirs("cooked-theirs");
    ASSERT_EQ(
        run("chdman extractcd -i " + quoted(work / "ref" / "cooked.chd") + " -o " + quoted(theirs / "cooked.cue")), 0);
    // Both tools extract the reference CHD, so a difference here comes from extracting and not
    // from how the CHD was created.
    ASSERT_TRUE(parse(EngineApi::extract((work / "ref" / "cooked.chd").c_str(), ours.path().c_str(), 0, 0))["success"]);
    for (const std::string name : {"cooked.cue", "cooked.bin"})
        EXPECT_EQ(readFile(ours / name), readFile(theirs / name)) << name;
    const auto hashes = parse(EngineApi::hash((work / "cooked.chd").c_str(), "crc32"));
    // The track must be reported with the sector size it was stored with, not as a full 2352-byte
    // track.
    EXPECT_EQ(hashes["tracks"][1]["type"], "MODE2/2336");
    EXPECT_EQ(hashes["tracks"][0]["crc32"],
              parse(EngineApi::hash((work / "ref" / "cooked.chd").c_str(), "crc32"))["tracks"][0]["crc32"]);
}

} // namespace
} // namespace tessaly
