#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaly::fixture {

// A fresh folder under the test build's tmp folder, removed with everything in it at the end of the test.
class TempDir {
public:
    explicit TempDir(const std::string& name);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return _path; }
    std::filesystem::path operator/(const std::string& name) const { return _path / name; }
    // Every file name directly inside, sorted.
    std::vector<std::string> list() const;

private:
    std::filesystem::path _path;
};

std::vector<uint8_t> readFile(const std::filesystem::path& path);
std::string readText(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void writeText(const std::filesystem::path& path, const std::string& text);
// Lower-case hex SHA-1 of bytes.
std::string sha1Hex(const std::vector<uint8_t>& bytes);

// True when the reference tool is installed; tests that need it skip otherwise.
bool haveChdman();
// Runs a shell command quietly; returns its exit status.
int run(const std::string& command);
// Runs a command and returns what it printed on stdout.
std::string capture(const std::string& command);
// Single-quoted for the shell.
std::string quoted(const std::filesystem::path& path);

} // namespace tessaly::fixture
