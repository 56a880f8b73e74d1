/*
 * Supplies engine tests with input data, a folder per test and a way to run chdman. The generators
 * draw from a std::mt19937 seeded by the caller, so a failing case can be repeated from its size
 * and seed. Files and folders are written with plain streams, and chdman runs through the shell.
 */
#include "test_support.h"

#include "container/chd_reader.h"
#include "util/null_job_control.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace tessaly::test {

std::vector<uint8_t> readChd(const ChdReader& chd, unsigned threads) {
    std::vector<uint8_t> out;
    NullJobControl job;
    // The hunk number is ignored and nothing locks `out`, so the result relies on the callback
    // being called in order, one call at a time.
    chd.readAllVerified([&](uint32_t, std::span<const uint8_t> d) { out.insert(out.end(), d.begin(), d.end()); }, job,
                        threads);
    return out;
}

// A second call in the same test returns the same folder and empties it again, so call it once and
// keep the path.
std::filesystem::path scratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
    // Parameterized tests have slashes in their names; left in, they would make nested folders
    // instead of one.
    for (char& c : name)
        if (c == '/')
            c = '_';
    const std::filesystem::path dir = std::filesystem::path(TESSALY_TEST_TMP) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::vector<uint8_t> randomData(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(size);
    for (auto& b : out)
        b = uint8_t(rng());
    return out;
}

// Each round appends one randomly chosen kind of block until the size is reached.
std::vector<uint8_t> structuredData(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out;
    out.reserve(size);
    static const char* words[] = {"track ", "sector ", "hunk ", "CHD ", "the ", "data ", "\n", "0123 "};
    while (out.size() < size) {
        switch (rng() % 4) {
        case 0: { // words
            for (int i = 0; i < 40; ++i)
                for (const char* w = words[rng() % 8]; *w; ++w)
                    out.push_back(uint8_t(*w));
            break;
        }
        case 1: // a run
            // Runs are 100 to 999 bytes long, and about one in three is forced to zeros.
            out.insert(out.end(), 100 + rng() % 900, uint8_t(rng() % 3 == 0 ? 0 : rng()));
            break;
        case 2: { // noise
            const size_t n = 64 + rng() % 256;
            for (size_t i = 0; i < n; ++i)
                out.push_back(uint8_t(rng()));
            break;
        }
        default: { // a ramp
            const uint8_t start = uint8_t(rng());
            // The ramp wraps past 255 to 0, so 300 steps pass through every byte value.
            for (int i = 0; i < 300; ++i)
                out.push_back(uint8_t(start + i));
        }
        }
    }
    // The last block usually overshoots; cutting it gives exactly the size asked for.
    out.resize(size);
    return out;
}

std::vector<uint8_t> audioData(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(size);
    // The seed picks one of seven pitches, so seeds 7 apart differ only in their noise.
    const double f1 = 0.01 + (seed % 7) * 0.003, f2 = 0.027;
    // Works in 4-byte frames, left sample then right. If the size is not a multiple of 4, the
    // bytes left over stay zero.
    for (size_t i = 0; i + 4 <= size; i += 4) {
        const double t = double(i / 4);
        // The peak is 9000 + 3000 + 32 = 12032, well inside 16 bits, so the conversion cannot
        // overflow.
        const int16_t l = int16_t(9000 * std::sin(t * f1) + 3000 * std::sin(t * f2) + int(rng() % 64) - 32);
        const int16_t r = int16_t(8000 * std::sin(t * f1 + 1.0) + int(rng() % 64) - 32);
        out[i] = uint8_t(l);
        out[i + 1] = uint8_t(uint16_t(l) >> 8);
        out[i + 2] = uint8_t(r);
        out[i + 3] = uint8_t(uint16_t(r) >> 8);
    }
    return out;
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

bool haveChdman() {
    // Only the last command sets the status, so what chdman itself returns does not matter.
    return std::system("chdman >/dev/null 2>&1; command -v chdman >/dev/null 2>&1") == 0;
}

// The arguments reach the shell as they are, so callers must quote paths with spaces. If the pipe
// cannot be opened, the result is -1 and `output` is left untouched.
int runChdman(const std::string& args, std::string* output) {
    const std::string cmd = "chdman " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    const int status = pclose(p);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace tessaly::test
