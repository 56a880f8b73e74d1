// Writes a collection of small CHDs (one folder per game, as collections keep them) and a child of the one that
// comes last, then prints how long finding that parent takes: the first search of a job reads every header once,
// later ones in the same job use what it read. Run by hand, never by CTest.
//
//   parent_search_bench [folder] [chds]      (default: /tmp/tessaly-parent-bench 3000)
#include "codecs/fourcc.h"
#include "container/chd_reader.h"
#include "container/chd_writer.h"
#include "container/parent_finder.h"
#include "container/parent_hunk_index.h"
#include "util/null_job_control.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace tessaly;

namespace {

constexpr uint32_t HunkBytes = 4096;
constexpr int PerFolder = 30;

// A CHD of four hunks made from `seed`; a child of `parent` with its last byte changed when one is given.
void write(const std::filesystem::path& path, uint32_t seed, const ParentHunkIndex* parent = nullptr) {
    NullJobControl job;
    std::vector<uint8_t> data(4 * HunkBytes);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t((i * 31 + seed * 7919) >> (i % 5));
    if (parent)
        data.back() ^= 1;
    ChdWriterOptions o;
    o.codecs = {fourcc::Zlib};
    o.hunkBytes = HunkBytes;
    o.unitBytes = 512;
    o.logicalBytes = data.size();
    o.threads = 1;
    o.parent = parent;
    ChdWriter writer(path, o, job);
    for (size_t at = 0; at < data.size(); at += HunkBytes)
        writer.appendHunk(std::span<const uint8_t>(data).subspan(at, HunkBytes));
    writer.finish();
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path root = argc > 1 ? argv[1] : "/tmp/tessaly-parent-bench";
    const int count = argc > 2 ? std::atoi(argv[2]) : 3000;
    std::filesystem::remove_all(root);
    std::filesystem::path last;
    for (int i = 0; i < count; ++i) {
        const std::filesystem::path folder = root / "collection" / ("game " + std::to_string(10000 + i / PerFolder));
        std::filesystem::create_directories(folder);
        last = folder / ("disc " + std::to_string(i) + ".chd");
        write(last, uint32_t(i));
    }
    NullJobControl job;
    {
        const ParentHunkIndex index(std::make_shared<ChdReader>(last), HunkBytes, job);
        std::filesystem::create_directories(root / "kids");
        write(root / "kids" / "child one.chd", uint32_t(count - 1), &index);
        write(root / "kids" / "child two.chd", uint32_t(count - 1), &index);
    }

    ParentFinder finder({{}, {root / "collection"}});
    ChdReader one(root / "kids" / "child one.chd"), two(root / "kids" / "child two.chd");
    auto started = std::chrono::steady_clock::now();
    finder.attach(one, job);
    const double first = millisecondsSince(started);
    started = std::chrono::steady_clock::now();
    finder.attach(two, job);
    const double second = millisecondsSince(started);
    std::printf("%d CHDs in %d folders: first child's parent found in %.1f ms, the next child's in %.3f ms (%s)\n",
                count, (count + PerFolder - 1) / PerFolder, first, second,
                ParentFinder::chainOf(one).front().filename().c_str());
    return 0;
}
