// The reader side of the mount benchmark (run-mount-benchmark.sh):
//   mount_bench sequential FILE [BLOCK_KB]              reads FILE from start to end; prints "bytes <n> seconds <s>"
//   mount_bench random FILE COUNT [REGION_MB] [SEED]    COUNT reads of 4 KiB at random 4 KiB-aligned offsets (within
//                                                       the first REGION_MB when given); prints the latency median
//                                                       and 99th percentile in microseconds
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int sequential(const char* path, size_t block) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) {
        std::perror(path);
        return 1;
    }
    // The vector is zero-filled, so its memory is already touched before the clock starts and page
    // faults on it do not count as read time.
    std::vector<char> buffer(block);
    uint64_t bytes = 0;
    const auto start = Clock::now();
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            std::perror(path);
            return 1;
        }
        if (n == 0)
            break;
        // A read may return less than a full block, so the bytes received are added up; only 0
        // means the end of the file.
        bytes += uint64_t(n);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(fd);
    std::printf("bytes %llu seconds %.3f\n", static_cast<unsigned long long>(bytes), seconds);
    return 0;
}

int random(const char* path, int count, uint64_t region, unsigned seed) {
    const int fd = ::open(path, O_RDONLY);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        std::perror(path);
        return 1;
    }
    // Counts whole 4 KiB pages, so a 10,000-byte file has 2 and its tail is not read. At least one
    // page is needed, since the count is used as a modulus.
    const uint64_t pages = std::min<uint64_t>(uint64_t(status.st_size), region) / 4096;
    // The same seed on the same file and region repeats the same offsets; pass another to reach
    // pages that earlier runs have not already cached.
    std::mt19937_64 generator(seed);
    std::vector<double> micros;
    char buffer[4096];
    for (int i = 0; i < count; ++i) {
        const off_t at = off_t(generator() % pages * 4096);
        const auto start = Clock::now();
        // pread takes the offset itself, so no separate seek is needed or timed.
        if (::pread(fd, buffer, sizeof buffer, at) < 0) {
            std::perror(path);
            return 1;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ::close(fd);
    std::sort(micros.begin(), micros.end());
    // Picks by index from the sorted list: of 1,000 reads, entries 500 and 990. At least one read
    // is required.
    std::printf("median_us %.0f p99_us %.0f\n", micros[micros.size() / 2], micros[micros.size() * 99 / 100]);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 2 ? argv[1] : "";
    // The block size is given in KiB and defaults to 1 MiB.
    if (command == "sequential")
        return sequential(argv[2], (argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1024) * 1024);
    // The shift turns megabytes into bytes, 64 into 67,108,864; without a region the limit is so
    // high that the file size decides.
    if (command == "random" && argc > 3)
        return random(argv[2], std::atoi(argv[3]), argc > 4 ? std::strtoull(argv[4], nullptr, 10) << 20 : UINT64_MAX,
                      argc > 5 ? unsigned(std::atoi(argv[5])) : 1);
    std::fprintf(stderr, "usage: mount_bench sequential FILE [BLOCK_KB] | random FILE COUNT [REGION_MB] [SEED]\n");
    return 2;
}
