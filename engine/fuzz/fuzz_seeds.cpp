// Writes the tiny generated seed corpora: CHDs of each media kind with each codec, one payload per codec, and
// child/parent pairs.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "codecs/fourcc.h"
#include "codecs/hunk_codec.h"
#include "container/chd_reader.h"
#include "container/chd_writer.h"
#include "container/parent_hunk_index.h"
#include "util/byte_order.h"
#include "util/null_job_control.h"

using namespace tessaly;

namespace {

// Depends only on its arguments, which child() relies on to rebuild the data of the cd seed. The
// sum passes through int because the sine goes below zero; the cast to uint8_t then wraps it
// modulo 256.
std::vector<uint8_t> sample(size_t size, unsigned seed) {
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = uint8_t(int((i % 7 == 0 ? i * seed : 0) + 60 * std::sin(double(i) / (3 + seed))));
    return out;
}

void save(const std::filesystem::path& path, const std::vector<uint8_t>& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Stream buffer iterators copy the bytes raw, without skipping whitespace. A file that cannot be
// opened gives an empty vector.
std::vector<uint8_t> load(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A CD-like child of `parent` (its hunks 4 frames) whose hunk size is `hunkFrames` frames, one hunk changed.
std::vector<uint8_t> child(const std::filesystem::path& parent, const std::filesystem::path& path,
                           uint32_t hunkFrames) {
    NullJobControl job;
    // Must keep the size and seed that main uses for the cd set, or the parent would no longer
    // hold the unchanged hunks.
    auto data = sample(16 * 2448, 3);
    // Byte 12240, the first of frame 5, falls in hunk 1 of four with 4-frame hunks and in hunk 2
    // of eight with 2-frame hunks. The other hunks equal the parent's data.
    data[5 * 2448] ^= 0xFF;
    // The options carry a plain pointer to the index, so it is declared before the writer and
    // destroyed after it. It is built for the child's hunk size, which may differ from the
    // parent's.
    ParentHunkIndex index(std::make_shared<ChdReader>(parent), hunkFrames * 2448, job);
    ChdWriterOptions o;
    o.codecs = {fourcc::CdZlib};
    o.hunkBytes = hunkFrames * 2448;
    o.unitBytes = 2448;
    o.logicalBytes = data.size();
    o.threads = 1;
    o.parent = &index;
    ChdWriter w(path, o, job);
    // Both hunk sizes in use divide the 39168 bytes evenly, so there is no short last hunk to
    // handle as in main.
    for (size_t at = 0; at < data.size(); at += o.hunkBytes)
        w.appendHunk(std::span<const uint8_t>(data).subspan(at, o.hunkBytes));
    w.finish();
    return load(path);
}

// The parent fuzzer's input: the parent's length, the parent, the child.
void savePair(const std::filesystem::path& path, const std::vector<uint8_t>& parent, const std::vector<uint8_t>& kid) {
    std::vector<uint8_t> pair(4);
    // Big-endian because parentChild() reads it with getBe32 and cuts the remaining bytes at that
    // length.
    putBe32(pair.data(), uint32_t(parent.size()));
    pair.insert(pair.end(), parent.begin(), parent.end());
    pair.insert(pair.end(), kid.begin(), kid.end());
    save(path, pair);
}

// A child of the cd seed with its hunk size, one of smaller hunks, and the two loops a forged header makes: a
// child naming itself, and a parent naming its child.
void writeParentSeeds(const std::filesystem::path& chdDir, const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    // Needs cd.chd on disk, so main has to write the container seeds first.
    const auto parent = load(chdDir / "cd.chd");
    const auto same = child(chdDir / "cd.chd", dir / "child.tmp", 4);
    savePair(dir / "child", parent, same);
    savePair(dir / "child-small-hunks", parent, child(chdDir / "cd.chd", dir / "child.tmp", 2));
    auto self = same;
    // In a version 5 CHD header bytes 84 to 103 hold the overall SHA-1 and bytes 104 to 123 the
    // parent's, so this child now names itself.
    std::copy(same.begin() + 84, same.begin() + 104, self.begin() + 104);
    savePair(dir / "child-of-itself", parent, self);
    auto looping = parent;
    // The parent now names the child but keeps its own SHA-1, which the child still names, so
    // following the chain leads round between the two.
    std::copy(same.begin() + 84, same.begin() + 104, looping.begin() + 104);
    savePair(dir / "parent-of-its-parent", looping, same);
    // The folder is a corpus, so the temporary file must not stay behind as an input.
    std::filesystem::remove(dir / "child.tmp");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: fuzz_seeds CONTAINER_DIR HUNK_DIR [PARENT_DIR]\n");
        return 2;
    }
    const std::filesystem::path chdDir = argv[1], hunkDir = argv[2];
    std::filesystem::create_directories(chdDir);
    std::filesystem::create_directories(hunkDir);
    NullJobControl job;
    // One CHD of each media kind, metadata and codec family. The writer stores both SHA-1s, so the metadata of
    // every seed matches its overall SHA-1 and mutations start from files that pass every check.
    const std::string cd = "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:6 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0";
    const std::string audio = "TRACK:2 TYPE:AUDIO SUBTYPE:RW_RAW FRAMES:5 PREGAP:2 PGTYPE:VAUDIO PGSUB:NONE POSTGAP:3";
    struct Set {
        const char* name;
        std::vector<uint32_t> codecs;
        uint32_t hunk, unit;
        uint64_t bytes;
        std::vector<std::pair<uint32_t, std::string>> metadata;
    };
    // The sizes agree with the metadata: 1 * 2 * 5 * 512 is the 5120 bytes of hdd, and CD tracks
    // are padded to a multiple of four frames, so the 6 and 5 frames of cd take 8 + 8 = 16.
    const Set sets[] = {
        {"hdd",
         {fourcc::Lzma, fourcc::Zlib, fourcc::Huff, fourcc::Flac},
         1024,
         512,
         5120,
         {{makeFourcc("GDDD"), "CYLS:1,HEADS:2,SECS:5,BPS:512"}}},
        {"hdd-none", {}, 1024, 512, 5120, {{makeFourcc("GDDD"), "CYLS:1,HEADS:2,SECS:5,BPS:512"}}},
        {"dvd", {fourcc::Zstd}, 4096, 2048, 5 * 2048, {{makeFourcc("DVD "), ""}}},
        {"raw", {fourcc::Zlib}, 1000, 100, 4321, {}},
        {"laserdisc",
         {fourcc::Zlib},
         1024,
         1024,
         4096,
         {{makeFourcc("AVAV"), "FPS:29.970030 WIDTH:720 HEIGHT:480 INTERLACED:1 CHANNELS:2 SAMPLERATE:48000"},
          {makeFourcc("ABCD"), "an entry of a tag no reader knows"}}},
        {"cd",
         {fourcc::CdLzma, fourcc::CdZlib, fourcc::CdFlac},
         4 * 2448,
         2448,
         16 * 2448,
         {{makeFourcc("CHT2"), cd}, {makeFourcc("CHT2"), audio}}},
        {"cd-zstd",
         {fourcc::CdZstd},
         2 * 2448,
         2448,
         16 * 2448,
         {{makeFourcc("CHT2"), cd}, {makeFourcc("CHT2"), audio}}},
        {"cd-legacy",
         {fourcc::CdZlib},
         4 * 2448,
         2448,
         8 * 2448,
         {{makeFourcc("CHTR"), "TRACK:1 TYPE:MODE1 SUBTYPE:NONE FRAMES:5"}}},
        {"gdrom",
         {fourcc::CdLzma, fourcc::CdFlac},
         8 * 2448,
         2448,
         16 * 2448,
         {{makeFourcc("CHGD"),
           "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:6 PAD:2 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0"},
          {makeFourcc("CHGD"),
           "TRACK:2 TYPE:AUDIO SUBTYPE:NONE FRAMES:8 PAD:0 PREGAP:0 PGTYPE:AUDIO PGSUB:NONE POSTGAP:0"}}},
    };
    for (const Set& s : sets) {
        const auto data = sample(size_t(s.bytes), 3);
        ChdWriterOptions o;
        o.codecs = s.codecs;
        o.hunkBytes = s.hunk;
        o.unitBytes = s.unit;
        o.logicalBytes = data.size();
        o.threads = 1;
        ChdWriter w(chdDir / (std::string(s.name) + ".chd"), o, job);
        for (const auto& [tag, text] : s.metadata)
            w.addMetadata(tag, text);
        // The last hunk may be short: the 4321 bytes of raw make four hunks of 1000 and one of
        // 321.
        for (size_t at = 0; at < data.size(); at += s.hunk)
            w.appendHunk(std::span<const uint8_t>(data).subspan(at, std::min<size_t>(s.hunk, data.size() - at)));
        w.finish();
    }
    // Keeps the order of the table in hunkDecoder(), because the first byte of a seed is an index
    // into it. The CD codecs start at 5.
    const uint32_t tags[] = {fourcc::Zlib,   fourcc::Lzma,   fourcc::Zstd,   fourcc::Huff,  fourcc::Flac,
                             fourcc::CdZlib, fourcc::CdLzma, fourcc::CdZstd, fourcc::CdFlac};
    for (uint8_t i = 0; i < 9; ++i) {
        const bool cd = i >= 5;
        // hunkDecoder() turns the selector into 2448 * (1 + 0) = 2448 or 4 * (1 + 15) * 16 = 1024
        // bytes, which must equal the size encoded here.
        const uint32_t hunkBytes = cd ? 2448 : 64 * 16; // selector byte 1 = 0 for CD, 15 otherwise
        auto codec = HunkCodec::create(tags[i], hunkBytes);
        std::vector<uint8_t> payload;
        if (!codec->encode(sample(hunkBytes, i + 1), payload))
            continue;
        payload.insert(payload.begin(), {i, uint8_t(cd ? 0 : 15)});
        save(hunkDir / fourccName(tags[i]), payload);
    }
    if (argc == 4)
        writeParentSeeds(chdDir, argv[3]);
    return 0;
}
