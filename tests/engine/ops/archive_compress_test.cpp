// Creating from .zip and .7z archives, and reading, extracting and hashing a CHD kept in one.
#include "../support/archive_files.h"
#include "../support/chdman_info.h"
#include "../support/disc_images.h"
#include "../support/test_files.h"
#include "container/chd_reader.h"
#include "ops/callback_slots.h"
#include "ops/engine_api.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>

namespace tessaly {
namespace {

using fixture::DiscImages;
using fixture::pack;
using fixture::readText;
using fixture::TempDir;
using fixture::writeFile;
using fixture::writeText;

// Packs generated disc images into .zip and .7z archives, hands them to EngineApi and checks the
// JSON record each call returns together with the files it leaves. writeCd makes the sources,
// summary reduces a CHD to what must match between two of them, and the fixture class skips its
// tests where the archivers are not installed. Cases that check a folder's listing write into a
// fresh temporary folder, so the listing shows leftovers as well as results. The cancel test also
// relies on a global threshold, which its progress callback reads.
nlohmann::json parse(const std::string& record) {
    return nlohmann::json::parse(record);
}

// A CD of data and audio in one BIN, `frames` long, described by "<name>.cue".
void writeCd(const std::filesystem::path& folder, const std::string& name, uint32_t frames, uint32_t seed) {
    // Half the frames, rounded down, are data and the rest audio, so an odd length still adds up:
    // 301 gives 150 and 151.
    auto data = DiscImages::mode1(0, frames / 2, seed);
    const auto audio = DiscImages::audio(frames - frames / 2, seed + 1);
    data.insert(data.end(), audio.begin(), audio.end());
    writeFile(folder / (name + ".bin"), data);
    // The second INDEX is a bare frame count instead of minutes, seconds and frames: for 600
    // frames it reads "INDEX 01 300", the first audio frame in the BIN.
    writeText(folder / (name + ".cue"), "FILE \"" + name +
                                            ".bin\" BINARY\n  TRACK 01 MODE1/2352\n"
                                            "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 " +
                                            std::to_string(frames / 2) + "\n");
}

// Two CHDs count as equal when both digests and the metadata texts, in order, agree. The file name
// is no part of it, so a CHD named after its archive can be compared with one named after its
// sheet. The defaulted comparison takes in a field added later by itself.
struct Summary {
    std::string sha1, rawSha1;
    std::vector<std::string> metadata;
    bool operator==(const Summary&) const = default;
};

Summary summary(const std::filesystem::path& chd) {
    ChdReader reader(chd);
    Summary out{toHex(reader.info().sha1), toHex(reader.info().rawSha1), {}};
    for (const auto& entry : reader.metadata())
        out.metadata.push_back(entry.text());
    return out;
}

class ArchiveCompress : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test's body from running, so the tests need no check of their own.
    void SetUp() override {
        if (!fixture::haveArchivers())
            GTEST_SKIP() << "zip or 7z is not installed";
    }
};

TEST_F(ArchiveCompress, OneDiscBecomesTheSameChdAsFromItsFilesNamedAfterTheArchive) {
    TempDir src("archive-src");
    writeCd(src.path(), "disc", 600, 1);
    // Track 2 starts at frame 600 because disc.bin, written above, is 600 frames long.
    writeText(src / "game.gdi", "2\n1 0 4 2352 \"disc.bin\" 0\n2 600 0 2352 audio.raw 0\n");
    writeFile(src / "audio.raw", DiscImages::audio(200, 3));
    // Sheets made on systems that ignore case.
    std::string upper = readText(src / "disc.cue");
    // The 8 is the length of "disc.bin". The archive still holds the file in lower case, so this
    // sheet finds its track only if names are matched without regard to case.
    upper.replace(upper.find("disc.bin"), 8, "DISC.BIN");
    writeText(src / "upper.cue", upper);
    TempDir loose("archive-loose");
    // These two CHDs, made from the loose files, are the references: each archive below must give
    // the digests and metadata of one of them.
    const auto cueRecord = parse(EngineApi::compress((src / "disc.cue").c_str(), loose.path().c_str(), "", 0, 0, 0));
    const auto gdiRecord = parse(EngineApi::compress((src / "game.gdi").c_str(), loose.path().c_str(), "", 0, 0, 0));
    ASSERT_TRUE(cueRecord["success"] && gdiRecord["success"]);
    struct Case {
        const char* archive;
        std::vector<std::string> members;
        std::filesystem::path expected;
    };
    const std::vector<Case> cases = {
        {"Some Game.zip", {"disc.cue", "disc.bin"}, loose / "disc.chd"},
        {"Some Game.7z", {"disc.cue", "disc.bin"}, loose / "disc.chd"},
        {"Dream.7z", {"game.gdi", "disc.bin", "audio.raw"}, loose / "game.chd"},
        {"Upper.zip", {"upper.cue", "disc.bin"}, loose / "disc.chd"},
    };
    for (const Case& c : cases) {
        TempDir out("archive-out");
        pack(out / c.archive, src.path(), c.members);
        // With an empty output folder the CHD lands beside the archive, which is why `out` is both
        // where the archive is packed and where the result is looked for.
        const auto record = parse(EngineApi::compress((out / c.archive).c_str(), "", "", 0, 0, 0));
        ASSERT_TRUE(record["success"]) << c.archive << record.dump();
        const std::string stem = std::filesystem::path(c.archive).stem();
        EXPECT_EQ(record["output_path"], (out / (stem + ".chd")).string());
        EXPECT_EQ(record["outputs"].size(), 1u);
        EXPECT_EQ(summary(out / (stem + ".chd")), summary(c.expected)) << c.archive;
        std::vector<std::string> expected{stem + ".chd", c.archive};
        // Which name comes first depends on the extension: "Dream.7z" sorts before "Dream.chd",
        // but "Some Game.zip" after "Some Game.chd".
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(out.list(), expected) << c.archive;
    }
}

TEST_F(ArchiveCompress, SeveralDiscsGiveOneChdEachAndAPlaylistForASet) {
    TempDir src("set-src");
    writeCd(src.path(), "Game (Europe) (Disc 2)", 300, 4);
    writeCd(src.path(), "Game (Europe) (Disc 1)", 300, 5);
    fixture::writeFile(src / "bonus.iso", DiscImages::userData(64, 6));
    writeText(src / "readme.txt", "not a disc\n");
    std::filesystem::create_directories(src / "sub");
    // Disc 2 moves into a subfolder with its BIN, so its sheet must find the track relative to its
    // own place in the archive, while its CHD still goes straight into the output folder.
    std::filesystem::rename(src / "Game (Europe) (Disc 2).cue", src / "sub" / "Game (Europe) (Disc 2).cue");
    std::filesystem::rename(src / "Game (Europe) (Disc 2).bin", src / "sub" / "Game (Europe) (Disc 2).bin");
    TempDir out("set-out");
    pack(out / "set.zip", src.path(),
         {"sub/Game (Europe) (Disc 2).cue", "sub/Game (Europe) (Disc 2).bin", "Game (Europe) (Disc 1).cue",
          "Game (Europe) (Disc 1).bin", "bonus.iso", "readme.txt"});
    const auto record = parse(EngineApi::compress((out / "set.zip").c_str(), out.path().c_str(), "", 0, 0, 0));
    ASSERT_TRUE(record["success"]) << record.dump();
    // The CHDs are listed in the order the discs were packed, disc 2 first, and the playlist
    // follows them. readme.txt gives no output and does not stop the rest.
    EXPECT_EQ(record["outputs"],
              nlohmann::json::array({(out / "Game (Europe) (Disc 2).chd").string(),
                                     (out / "Game (Europe) (Disc 1).chd").string(), (out / "bonus.chd").string(),
                                     (out / "Game (Europe).m3u").string()}));
    // The playlist goes by disc number, not by the archive's order, and holds bare file names. The
    // bonus disc is not part of the set and stays out.
    EXPECT_EQ(readText(out / "Game (Europe).m3u"), "Game (Europe) (Disc 1).chd\nGame (Europe) (Disc 2).chd\n");
    // The listing is in byte order, so capital "G" comes before small "b".
    EXPECT_EQ(out.list(), (std::vector<std::string>{"Game (Europe) (Disc 1).chd", "Game (Europe) (Disc 2).chd",
                                                    "Game (Europe).m3u", "bonus.chd", "set.zip"}));
    const std::string formatted = record["formatted"];
    for (const char* line : {"Output:", "Playlist: "})
        EXPECT_NE(formatted.find(line), std::string::npos) << formatted;

    // An existing playlist is never replaced; the discs are still made.
    TempDir again("set-again");
    std::filesystem::copy_file(out / "set.zip", again / "set.zip");
    writeText(again / "Game (Europe).m3u", "mine\n");
    const auto second = parse(EngineApi::compress((again / "set.zip").c_str(), "", "", 0, 0, 0));
    ASSERT_TRUE(second["success"]) << second.dump();
    EXPECT_EQ(readText(again / "Game (Europe).m3u"), "mine\n");
    // Three discs and no playlist: the one already there is not counted as an output.
    EXPECT_EQ(second["outputs"].size(), 3u);
}

TEST_F(ArchiveCompress, RefusalsNameTheArchiveAndTheMemberAndLeaveNothing) {
    TempDir src("refuse-src");
    writeCd(src.path(), "disc", 300, 7);
    writeText(src / "missing.cue", "FILE \"track2.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    writeText(src / "climb.cue", "FILE \"../disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    writeText(src / "bad.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352 INDEX 01 00:00:00\n");
    writeText(src / "notes.txt", "hello\n");
    // Disc data under a .zip name, to reach the refusal of a file that is no archive.
    writeFile(src / "garbage.zip", DiscImages::userData(4, 8));
    struct Case {
        const char* archive;
        std::vector<std::string> members;
        std::string options;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"locked.zip", {"disc.cue", "disc.bin"}, "-P secret", "locked.zip: is password-protected (\"disc."},
        {"locked.7z",
         {"disc.cue", "disc.bin"},
         "-psecret -mhe=on",
         "locked.7z: is password-protected; unpack it by hand"},
        {"missing.zip", {"missing.cue"}, "", "missing.zip: \"missing.cue\" names \"track2.bin\", which is not in"},
        {"climb.zip", {"climb.cue", "disc.bin"}, "", "climb.zip: \"climb.cue\" names \"../disc.bin\", outside"},
        {"bad.7z", {"bad.cue", "disc.bin"}, "", "bad.7z: \"bad.cue\": line 2: unexpected text after TRACK"},
        {"notes.zip",
         {"notes.txt"},
         "",
         "notes.zip: holds no disc image (a .cue, .gdi or .toc sheet with its tracks, a CloneCD .ccd set, or an "
         ".iso, .nrg or hard-disk image); it holds \"notes.txt\""},
        {"garbage.zip", {}, "", "garbage.zip: cannot be opened as a .zip or .7z archive"},
    };
    for (const Case& c : cases) {
        TempDir out("refuse-out");
        // A case without members is not packed; its file is copied as it stands.
        if (c.members.empty())
            std::filesystem::copy_file(src / c.archive, out / c.archive);
        else
            pack(out / c.archive, src.path(), c.members, c.options);
        const auto record = parse(EngineApi::compress((out / c.archive).c_str(), "", "", 0, 0, 0));
        ASSERT_FALSE(record["success"]) << c.archive;
        EXPECT_EQ(record["error"].get<std::string>().rfind(c.error, 0), 0u) << record["error"];
        // The archive must be the only file left, so a partial CHD or an unpacked member would
        // fail here.
        EXPECT_EQ(out.list(), std::vector<std::string>{c.archive}) << c.archive;
    }
}

TEST_F(ArchiveCompress, AMemberOfAnotherSizeThanListedIsRefused) {
    TempDir src("bomb-src");
    // 400 sectors make 940,800 bytes. The listing will claim 4,704 bytes (2 sectors) in one round
    // and 943,152 (401 sectors) in the other.
    writeFile(src / "disc.bin", DiscImages::mode1(0, 400, 12));
    writeText(src / "disc.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    // What the zip's listing claims disc.bin holds: less (the data read must stop there), or more.
    for (const uint32_t listed : {2352u * 2, 2352u * 401}) {
        TempDir out("bomb-out");
        pack(out / "bomb.zip", src.path(), {"disc.cue", "disc.bin"}, "-X");
        // Rewrite the size of disc.bin in the local and the central header alike.
        auto bytes = fixture::readFile(out / "bomb.zip");
        const std::string name = "disc.bin";
        // Walks every byte offset looking for the two zip header signatures. Stopping 46 bytes
        // before the end, the length of a central header's fixed part, keeps the signature and
        // size fields inside the buffer; the name has its own bounds check before it is compared.
        for (size_t at = 0; at + 46 < bytes.size(); ++at) {
            const bool local = bytes[at] == 'P' && bytes[at + 1] == 'K' && bytes[at + 2] == 3 && bytes[at + 3] == 4;
            const bool central = bytes[at] == 'P' && bytes[at + 1] == 'K' && bytes[at + 2] == 1 && bytes[at + 3] == 2;
            const size_t nameAt = at + (local ? 30 : 46);
            if ((!local && !central) || nameAt + name.size() > bytes.size() ||
                std::string(bytes.begin() + nameAt, bytes.begin() + nameAt + name.size()) != name)
                continue;
            // The uncompressed size is at byte 22 of a local header and byte 24 of a central one.
            // Both are rewritten, so the two headers agree with each other and only the data
            // contradicts them.
            const size_t sizeAt = at + (local ? 22 : 24);
            // Zip fields are little-endian: 4,704 is stored as the bytes 0x60, 0x12, 0, 0.
            for (int i = 0; i < 4; ++i)
                bytes[sizeAt + i] = uint8_t(listed >> (8 * i));
        }
        writeFile(out / "bomb.zip", bytes);
        const auto record = parse(EngineApi::compress((out / "bomb.zip").c_str(), "", "", 0, 0, 0));
        ASSERT_FALSE(record["success"]);
        const std::string error = record["error"];
        EXPECT_EQ(error.rfind("bomb.zip: is damaged", 0), 0u) << error;
        EXPECT_NE(error.find("\"disc.bin\""), std::string::npos) << error;
        EXPECT_EQ(error.find("\n"), std::string::npos) << error;
        EXPECT_EQ(out.list(), std::vector<std::string>{"bomb.zip"});
    }
}

// The share of the work at which the callback cancels; 2.0 switches it off, since done stays below
// twice the total. Being atomic, it can be read from another thread than the one that sets it.
std::atomic<double> cancelAt{2.0};
int32_t cancelWhenReached(uint64_t done, uint64_t total) {
    // A total of 0 is passed over before the division. With a threshold of 0.02 and a total of
    // 1,000, the cancel comes at the first call with 20 or more done.
    if (total && double(done) / double(total) >= cancelAt)
        CallbackSlots::cancelAll();
    return 1;
}

TEST_F(ArchiveCompress, CancelWhileUnpackingOrWritingLeavesNothing) {
    TempDir src("cancel-src");
    writeCd(src.path(), "big", 3000, 9);
    TempDir packed("cancel-packed");
    // The zip is read straight from the archive; the 7z, whose sheet comes last, is unpacked first.
    pack(packed / "big.zip", src.path(), {"big.cue", "big.bin"});
    pack(packed / "big.7z", src.path(), {"big.cue", "big.bin"});
    CallbackSlots::setProgress(cancelWhenReached);
    for (const char* archive : {"big.zip", "big.7z"})
        for (const double at : {0.02, 0.5}) {
            TempDir out("cancel-out");
            // Set just before the call and put back to 2.0 right after it, so the threshold holds
            // for this one compression.
            cancelAt = at;
            const auto record =
                parse(EngineApi::compress((packed / archive).c_str(), out.path().c_str(), "chdman", 0, 0, 1));
            cancelAt = 2.0;
            EXPECT_EQ(record["error"], "Cancelled") << archive << " " << at << record.dump();
            EXPECT_TRUE(out.list().empty()) << archive << " " << at;
        }
    // The callback is registered globally and would otherwise stay in place for later tests. The
    // checks in the loop are EXPECTs, which go on after a failure, so a failed one still leads
    // here.
    CallbackSlots::setProgress(nullptr);
}

TEST_F(ArchiveCompress, ReadExtractAndHashTakeAnArchiveOfOneChd) {
    TempDir src("chdzip-src"), out("chdzip-out");
    writeCd(src.path(), "disc", 300, 10);
    // The empty output folder puts disc.chd next to its sheet in `src`, where pack then picks it
    // up as a member.
    ASSERT_TRUE(parse(EngineApi::compress((src / "disc.cue").c_str(), "", "", 0, 0, 0))["success"]);
    writeCd(src.path(), "other", 200, 11);
    ASSERT_TRUE(parse(EngineApi::compress((src / "other.cue").c_str(), "", "", 0, 0, 0))["success"]);
    pack(src / "one.zip", src.path(), {"disc.chd"});
    pack(src / "two.7z", src.path(), {"disc.chd", "other.chd"});
    pack(src / "none.zip", src.path(), {"disc.cue"});

    const auto direct = parse(EngineApi::hash((src / "disc.chd").c_str(), "sha1"));
    // Only the tracks are compared, as the rest of the record may differ with the file that was
    // named.
    EXPECT_EQ(parse(EngineApi::hash((src / "one.zip").c_str(), "sha1"))["tracks"], direct["tracks"]);
    // This string hides the function of the same name for the rest of the test.
    const std::string summary = parse(EngineApi::read((src / "one.zip").c_str()))["formatted"];
    EXPECT_NE(summary.find("Media:        CD-ROM (2 tracks)"), std::string::npos) << summary;
    const auto extracted = parse(EngineApi::extract((src / "one.zip").c_str(), out.path().c_str(), 0, 0));
    ASSERT_TRUE(extracted["success"]) << extracted.dump();
    // The extracted file takes the archive's name, not the member's. It equals disc.bin as a whole
    // because both tracks came from that one BIN.
    EXPECT_EQ(fixture::readFile(out / "one.bin"), fixture::readFile(src / "disc.bin"));

    EXPECT_EQ(parse(EngineApi::read((src / "two.7z").c_str()))["error"],
              "two.7z: holds 2 .chd files (\"disc.chd\", \"other.chd\"); Read, Extract and Hash take an archive "
              "holding one");
    EXPECT_EQ(parse(EngineApi::hash((src / "none.zip").c_str(), ""))["error"],
              "none.zip: holds no .chd file; Read, Extract and Hash take an archive holding one");
    // Create makes CHDs from the discs an archive holds; a packed CHD is not one, and the refusal says so.
    const std::string created = parse(EngineApi::compress((src / "one.zip").c_str(), "", "", 0, 0, 0))["error"];
    EXPECT_NE(created.find("it holds \"disc.chd\"; a CHD in an archive is taken by Read, Extract and Hash: unpack it "
                           "to make a new CHD from it"),
              std::string::npos)
        << created;
}

} // namespace
} // namespace tessaly
