// Writes the tiny generated seed corpora: CHDs with each codec and metadata, and one payload per codec.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "codecs/fourcc.h"
#include "codecs/hunk_codec.h"
#include "container/chd_writer.h"
#include "util/null_job_control.h"

using namespace tessaly;

namespace {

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

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds CONTAINER_DIR HUNK_DIR\n");
        return 2;
    }
    const std::filesystem::path chdDir = argv[1], hunkDir = argv[2];
    std::filesystem::create_directories(chdDir);
    std::filesystem::create_directories(hunkDir);
    NullJobControl job;
    struct Set {
        const char* name;
        std::vector<uint32_t> codecs;
        uint32_t hunk, unit;
    };
    const Set sets[] = {{"raw", {fourcc::Lzma, fourcc::Zlib, fourcc::Huff, fourcc::Flac}, 1024, 512},
                        {"zstd", {fourcc::Zstd}, 1024, 512},
                        {"none", {}, 1024, 512},
                        {"cd", {fourcc::CdLzma, fourcc::CdZlib, fourcc::CdFlac}, 2448, 2448},
                        {"cdzs", {fourcc::CdZstd}, 2448, 2448}};
    for (const Set& s : sets) {
        const auto data = sample(s.hunk * 5, 3);
        ChdWriterOptions o;
        o.codecs = s.codecs;
        o.hunkBytes = s.hunk;
        o.unitBytes = s.unit;
        o.logicalBytes = data.size();
        o.threads = 1;
        ChdWriter w(chdDir / (std::string(s.name) + ".chd"), o, job);
        w.addMetadata(makeFourcc("CHT2"), "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:5");
        w.addMetadata(makeFourcc("GDDD"), "CYLS:1,HEADS:1,SECS:2,BPS:512");
        for (size_t at = 0; at < data.size(); at += s.hunk)
            w.appendHunk(std::span<const uint8_t>(data).subspan(at, s.hunk));
        w.finish();
    }
    const uint32_t tags[] = {fourcc::Zlib,   fourcc::Lzma,   fourcc::Zstd,   fourcc::Huff,  fourcc::Flac,
                             fourcc::CdZlib, fourcc::CdLzma, fourcc::CdZstd, fourcc::CdFlac};
    for (uint8_t i = 0; i < 9; ++i) {
        const bool cd = i >= 5;
        const uint32_t hunkBytes = cd ? 2448 : 64 * 16; // selector byte 1 = 0 for CD, 15 otherwise
        auto codec = HunkCodec::create(tags[i], hunkBytes);
        std::vector<uint8_t> payload;
        if (!codec->encode(sample(hunkBytes, i + 1), payload))
            continue;
        payload.insert(payload.begin(), {i, uint8_t(cd ? 0 : 15)});
        save(hunkDir / fourccName(tags[i]), payload);
    }
    return 0;
}
