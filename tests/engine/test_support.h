#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaly {
class ChdReader;
}

// Shared helpers of the engine tests: scratch folders, generated data, and running chdman as an oracle.
namespace tessaly::test {

// A fresh, empty folder under the build's test tmp dir, named after the running test.
std::filesystem::path scratchDir();

// Deterministic data: a mix of text-like runs, repeats and noise, so every codec has something to win.
std::vector<uint8_t> structuredData(size_t size, uint32_t seed);
std::vector<uint8_t> randomData(size_t size, uint32_t seed);
// 16-bit stereo sine-ish PCM (little-endian), like a CD audio track.
std::vector<uint8_t> audioData(size_t size, uint32_t seed);

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& data);
std::vector<uint8_t> readFile(const std::filesystem::path& path);

// Every logical byte of the CHD, its raw SHA-1 checked, decoded on `threads` threads.
std::vector<uint8_t> readChd(const ChdReader& chd, unsigned threads = 2);

bool haveChdman();
// Runs chdman with the arguments; returns its exit status, stdout+stderr in `output`.
int runChdman(const std::string& args, std::string* output = nullptr);

} // namespace tessaly::test
