/*
 * Gives tests throwaway folders, whole-file reads and writes, and shell commands. The text helpers
 * go through the byte ones, so nothing translates line ends. File helpers do not report I/O
 * errors: a file that cannot be opened reads as empty, so tests notice through the contents.
 */
#include "test_files.h"

#include "hash/multi_hasher.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace tessaly::fixture {

namespace {
std::atomic<int> counter{0};
}

TempDir::TempDir(const std::string& name) {
    // The process id keeps test processes running side by side apart, the counter keeps folders of
    // one process apart.
    _path = std::filesystem::path(TESSALY_TEST_TMP) /
            (name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A process id can come round again, so a folder left by an earlier run may have this name.
    std::filesystem::remove_all(_path);
    std::filesystem::create_directories(_path);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code form does not throw on a file system error, which in a destructor would end
    // the process.
    std::filesystem::remove_all(_path, ignored);
}

std::vector<std::string> TempDir::list() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(_path))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string readText(const std::filesystem::path& path) {
    const auto bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string sha1Hex(const std::vector<uint8_t>& bytes) {
    MultiHasher hasher({HashAlgorithm::Sha1});
    hasher.update(bytes.data(), bytes.size());
    return hasher.finish().front().second;
}

bool haveChdman() {
    return run("command -v chdman") == 0;
}

// The redirection is added to the end of the text, so in `a; b` it covers only b. The result is -1
// when the shell did not exit normally.
int run(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exit status is dropped: a pipe that cannot be opened and a command that prints nothing both
// give an empty string.
std::string capture(const std::string& command) {
    std::string out;
    std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return out;
    std::array<char, 4096> buffer;
    size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), got);
    ::pclose(pipe);
    return out;
}

std::string quoted(const std::filesystem::path& path) {
    std::string out = "'";
    // A quote cannot be escaped inside single quotes, so it closes them, adds an escaped quote and
    // opens them again: a'b becomes 'a'\''b'.
    for (char c : path.string())
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace tessaly::fixture
