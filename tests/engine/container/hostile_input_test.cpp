// Damaged, truncated and hostile CHDs fail with a clear error and never crash or hang.
#include <gtest/gtest.h>

#include <functional>

#include "../../../engine/fuzz/disc_sheet_harness.h"
#include "../../../engine/fuzz/fuzz_harness.h"
#include "../support/limited_child.h"
#include "../test_support.h"
#include "codecs/fourcc.h"
#include "container/chd_header.h"
#include "container/chd_reader.h"
#include "container/chd_writer.h"
#include "container/compressed_map.h"
#include "container/map_entry.h"
#include "util/byte_order.h"
#include "util/crc16.h"
#include "util/error.h"
#include "util/null_job_control.h"

namespace tessaly {
namespace {

// A small valid CHD: 8 hunks of 4096, zlib+lzma, two metadata entries. Returns its bytes.
std::vector<uint8_t> goodChd(const std::filesystem::path& path,
                             std::vector<uint32_t> codecs = {fourcc::Zlib, fourcc::Lzma}) {
    NullJobControl job;
    const auto data = test::structuredData(8 * 4096, 41);
    ChdWriterOptions o;
    o.codecs = codecs;
    o.hunkBytes = 4096;
    o.unitBytes = 512;
    o.logicalBytes = data.size();
    // One thread is enough for eight hunks; the tests patch this file by offsets they read from
    // its header and map.
    o.threads = 1;
    ChdWriter w(path, o, job);
    w.addMetadata(makeFourcc("GDDD"), "CYLS:8,HEADS:1,SECS:8,BPS:512");
    w.addMetadata(makeFourcc("IDNT"), "ident");
    for (size_t at = 0; at < data.size(); at += 4096)
        w.appendHunk(std::span<const uint8_t>(data).subspan(at, 4096));
    w.finish();
    return test::readFile(path);
}

// `apply` edits the bytes of a good file in place. With `whenRead` false the constructor itself
// must throw; with true, opening may succeed and the error may come from reading. `name` also goes
// into the file name.
struct Mutation {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
    ErrorCode expected;      // from opening, or from reading when `whenRead`
    const char* messagePart; // substring of the message
    bool whenRead = false;
};

// The callback ignores the data: what counts is that every hunk is decoded and the checksums are
// compared, which throws on damage.
void readEverything(const ChdReader& chd) {
    NullJobControl job;
    chd.readAllVerified([](uint32_t, std::span<const uint8_t>) {}, job, 2);
}

// The header keeps this offset as a big-endian 64-bit number at byte 48. It is read from the bytes
// given, so it follows earlier edits of them.
uint64_t firstMetadataOffset(const std::vector<uint8_t>& f) {
    return getBe64(&f[48]);
}

TEST(HostileInput, FailsCleanlyWithAClearError) {
    const auto dir = test::scratchDir();
    const std::vector<uint8_t> good = goodChd(dir / "good.chd");
    // Byte 40 of the header holds the offset of the map. The map begins with a 4-byte length, then
    // the 6-byte offset of the first hunk's data, then a 2-byte CRC; the mutations below patch
    // these three.
    const uint64_t mapOffset = getBe64(&good[40]);
    const uint64_t firstHunk = getBe48(&good[mapOffset + 4]);
    // Each entry damages one thing, so the expected error can be tied to it. The two large logical
    // sizes differ in kind: 2^50 / 4096 is 2^38 hunks, more than a 32-bit hunk number can count,
    // while 2^34 / 4096 is 2^22, a possible number that this small file cannot back up. The codec
    // gap comes from clearing the second slot, at byte 20, and filling the third.
    const Mutation mutations[] = {
        {"empty", [](auto& f) { f.clear(); }, ErrorCode::NotChd, "Not a CHD file"},
        {"not_chd", [](auto& f) { f[0] = 'X'; }, ErrorCode::NotChd, "Not a CHD file"},
        {"truncated_header", [](auto& f) { f.resize(60); }, ErrorCode::Truncated, "File is truncated"},
        {"version_1", [](auto& f) { putBe32(&f[12], 1); }, ErrorCode::UnsupportedVersion, "Unsupported CHD version 1"},
        {"version_2", [](auto& f) { putBe32(&f[12], 2); }, ErrorCode::UnsupportedVersion, "Unsupported CHD version 2"},
        {"version_6", [](auto& f) { putBe32(&f[12], 6); }, ErrorCode::UnsupportedVersion, "version 6"},
        {"wrong_header_length", [](auto& f) { putBe32(&f[8], 100); }, ErrorCode::Corrupt, "header"},
        {"truncated_file", [](auto& f) { f.resize(f.size() / 2); }, ErrorCode::Truncated, "File is truncated"},
        {"map_offset_past_end", [](auto& f) { putBe64(&f[40], f.size() + 10); }, ErrorCode::Truncated, "truncated"},
        {"huge_map_length", [=](auto& f) { putBe32(&f[mapOffset], 0x7FFFFFFF); }, ErrorCode::Truncated, "truncated"},
        {"map_crc_flip", [=](auto& f) { f[mapOffset + 10] ^= 1; }, ErrorCode::Corrupt, "map"},
        {"first_offset_past_end", [=](auto& f) { putBe48(&f[mapOffset + 4], f.size()); }, ErrorCode::Corrupt,
         "map is corrupt"},
        {"huge_logical_size", [](auto& f) { putBe64(&f[32], uint64_t(1) << 50); }, ErrorCode::Corrupt, "damaged"},
        {"many_hunks", [](auto& f) { putBe64(&f[32], uint64_t(1) << 34); }, ErrorCode::Truncated, "truncated"},
        {"hunk_size_zero", [](auto& f) { putBe32(&f[56], 0); }, ErrorCode::Corrupt, "hunk size"},
        {"unit_size_zero", [](auto& f) { putBe32(&f[60], 0); }, ErrorCode::Corrupt, "unit size"},
        {"codec_gap", [](auto& f) { putBe32(&f[20], 0), putBe32(&f[24], fourcc::Zlib); }, ErrorCode::Corrupt, "codec"},
        {"metadata_past_end", [](auto& f) { putBe64(&f[48], f.size() - 4); }, ErrorCode::Truncated, "truncated"},
        {"metadata_huge_length", [](auto& f) { putBe24(&f[firstMetadataOffset(f) + 5], 0xFFFFFF); },
         ErrorCode::Truncated, "truncated"},
        {"hunk_payload_flip", [=](auto& f) { f[firstHunk + 3] ^= 0x40; }, ErrorCode::HunkCorrupt, "Hunk 0 is corrupt",
         true},
        {"stored_sha1_flip", [](auto& f) { f[64] ^= 1; }, ErrorCode::Sha1Mismatch, "SHA-1", true},
    };
    for (const Mutation& m : mutations) {
        SCOPED_TRACE(m.name);
        // Every mutation starts from a fresh copy, so damage does not add up.
        std::vector<uint8_t> bytes = good;
        m.apply(bytes);
        const auto path = dir / (std::string("bad.") + m.name + ".chd");
        test::writeFile(path, bytes);
        // One catch serves both stages. An exception that is not an Error escapes it and fails the
        // test, so a stray standard library exception does not count as a clear error.
        try {
            ChdReader chd(path);
            ASSERT_TRUE(m.whenRead) << "opened";
            readEverything(chd);
            FAIL() << "read everything";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), m.expected) << e.message();
            EXPECT_NE(e.message().find(m.messagePart), std::string::npos) << e.message();
        }
    }
}

TEST(HostileInput, ChildWithoutItsParentNamesTheParent) {
    const auto dir = test::scratchDir();
    std::vector<uint8_t> bytes = goodChd(dir / "good.chd", {}); // uncompressed: zero hunks come from a parent
    // Bytes 104 to 123 are the parent's SHA-1 in the header. Any value other than zero makes the
    // file a child, and the rising pattern a0 to b3 lets the message below show that all 20 bytes
    // are printed in order.
    for (int i = 0; i < 20; ++i)
        bytes[size_t(104 + i)] = uint8_t(0xA0 + i);
    test::writeFile(dir / "child.chd", bytes);
    ChdReader chd(dir / "child.chd");
    EXPECT_TRUE(chd.needsParent());
    try {
        readEverything(chd);
        FAIL() << "read without parent";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::NeedsParent);
        EXPECT_EQ(e.message(), "Needs its parent CHD (SHA-1 a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3)");
    }
    // A parent with another SHA-1 is refused by name.
    try {
        // Here the parent is passed to the constructor, so the mismatch must surface on opening,
        // before any hunk is read.
        ChdReader withWrongParent(dir / "child.chd", dir / "good.chd");
        FAIL() << "wrong parent accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::ParentMismatch);
    }
}

TEST(HostileInput, MetadataLoopsAreCut) {
    const auto dir = test::scratchDir();
    std::vector<uint8_t> bytes = goodChd(dir / "good.chd");
    const uint64_t first = firstMetadataOffset(bytes);
    // An entry's link to the next one is at its byte 8.
    const uint64_t second = getBe64(&bytes[first + 8]);
    putBe64(&bytes[second + 8], first); // second -> first -> second ...
    test::writeFile(dir / "loop.chd", bytes);
    ChdReader chd(dir / "loop.chd");
    // Each entry is listed once, although the chain never ends. Only a link was changed, not the
    // content of an entry, so the read below must still pass its checksums.
    EXPECT_EQ(chd.metadata().size(), 2u);
    EXPECT_EQ(chd.info().unitBytes, 512u);
    EXPECT_NO_THROW(readEverything(chd));
}

TEST(HostileInput, SingleByteDamageNeverCrashes) {
    // Every byte of the header and map, and a sample of the rest, flipped one at a time.
    const auto dir = test::scratchDir();
    const std::vector<uint8_t> good = goodChd(dir / "good.chd");
    const uint64_t mapOffset = getBe64(&good[40]);
    // Bytes before 124 (the header) and from the map to the end of the file are taken one by one,
    // the rest at steps of 97 to keep the run short.
    for (size_t at = 0; at < good.size(); at += (at < 124 || at >= mapOffset) ? 1 : 97) {
        std::vector<uint8_t> bytes = good;
        // 0xA5 has four bits set, so the byte changes whatever its value was.
        bytes[at] ^= 0xA5;
        // There is no expectation here: the test passes if the harness returns each time.
        fuzz::container(bytes.data(), bytes.size());
    }
}

// A map of N hunks: the first stored raw, every other one a copy of it. Tiny, with a valid CRC.
std::vector<uint8_t> selfReferencingChd(uint32_t hunks, size_t fileBytes) {
    constexpr uint32_t HunkBytes = 4096;
    // Room for the header comes first and is filled in at the end, because the header has to hold
    // the map's offset.
    std::vector<uint8_t> file(ChdHeader::V5Bytes);
    const auto first = test::randomData(HunkBytes, 7);
    file.insert(file.end(), first.begin(), first.end());
    std::vector<MapEntry> map(hunks);
    // The one stored hunk sits directly behind the header, so its offset equals the header's
    // length.
    map[0].offset = ChdHeader::V5Bytes;
    map[0].crc = crc16(first.data(), first.size());
    map[0].set(HunkStorage::Raw, HunkBytes);
    for (uint32_t h = 1; h < hunks; ++h)
        map[h].set(HunkStorage::Self, 0);
    ChdHeader header;
    header.codecs[0] = fourcc::Zlib;
    // Computed in 64 bits: 3 << 20 hunks of 4096 bytes are 12 GiB, which would overflow 32 bits.
    header.logicalBytes = uint64_t(hunks) * HunkBytes;
    header.hunkBytes = HunkBytes;
    header.unitBytes = 512;
    // Taken before the map is appended, so it is the place where the map will start.
    header.mapOffset = file.size();
    const auto bits = CompressedMap::encode(map, HunkBytes, 512);
    file.insert(file.end(), bits.begin(), bits.end());
    const auto head = header.serializeV5();
    std::copy(head.begin(), head.end(), file.begin());
    // The max means the file can only grow here; a map longer than `fileBytes` is kept whole. The
    // added zeros make the file large enough for its size alone to allow more hunks.
    file.resize(std::max(file.size(), fileBytes));
    return file;
}

// Headers and maps claiming far more hunks than the file pays for are refused before anything is allocated for
// their hunks: opened in a process with 64 MiB to spare, they fail with a clear error instead of running out.
TEST(HostileInput, HunkCountsBeyondWhatTheFileHoldsAreRefused) {
    const auto dir = test::scratchDir();
    std::vector<uint8_t> claiming = goodChd(dir / "good.chd");
    claiming.resize(2 << 20);
    // With 2 MiB of file this is 2^3 * 2^21 = 2^24 hunks, eight for each byte, and a logical size
    // of 64 GiB.
    putBe64(&claiming[32], uint64_t(8) * claiming.size() * 4096); // as many hunks as the size lets a header claim
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"header_claims_most_hunks", claiming},
        {"map_of_copies", selfReferencingChd(3 << 20, 1 << 20)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const auto path = dir / (std::string(name) + ".chd");
        test::writeFile(path, bytes);
        // The body runs in a limited child process and hands its answer back as a string, since
        // expectations inside the child would not reach this test.
        const auto result = fixture::runLimited({64 << 20, -1}, [&] {
            try {
                ChdReader chd(path);
                return std::string("opened");
            } catch (const Error& error) {
                return error.message();
            }
        });
        EXPECT_EQ(result.status, 0) << result.output;
        // Both files must fail on this same check. A file that opens would give "opened", and
        // running out of memory would not produce this text.
        EXPECT_EQ(result.output, "CHD map is corrupt (too short for its hunks)");
    }
}

// Inputs the fuzzers once crashed on (scripts/run-fuzzers saves them here); each must now be handled.
TEST(HostileInput, FuzzerRegressionsStayFixed) {
    const std::filesystem::path dir = std::filesystem::path(TESSALY_TEST_SOURCE_DIR) / "regressions";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // The prefix of the file name picks the harness, as rfind(prefix, 0) == 0 is true just for
        // names that start with it. A new regression file needs one of the four prefixes below to
        // be run.
        const std::string name = entry.path().filename().string();
        const auto bytes = test::readFile(entry.path());
        if (name.rfind("container-", 0) == 0)
            fuzz::container(bytes.data(), bytes.size());
        else if (name.rfind("parent-", 0) == 0)
            fuzz::parentChild(bytes.data(), bytes.size());
        else if (name.rfind("hunk-", 0) == 0)
            fuzz::hunkDecoder(bytes.data(), bytes.size());
        else if (name.rfind("sheets-", 0) == 0)
            fuzz::discSheets(bytes.data(), bytes.size());
    }
}

} // namespace
} // namespace tessaly
