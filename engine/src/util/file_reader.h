#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>

namespace tessaly {

// A read-only input file with positioned reads, safe to share between threads. Opening never blocks (a FIFO
// named like an input is refused, not waited on) and accepts regular files and block devices only.
class FileReader {
public:
    // Throws Error(Io) naming the reason (not the path): "Cannot open file (...)", "Not a regular file".
    explicit FileReader(const std::filesystem::path& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    uint64_t size() const { return _size; }
    // Reads exactly out.size() bytes at offset; throws Error(Truncated) when they are not all there.
    void readAt(uint64_t offset, std::span<uint8_t> out) const;

    // The same opening and checks, for code that reads through a descriptor or stdio; the caller closes it.
    static int openDescriptor(const std::filesystem::path& path);
    static std::FILE* openStream(const std::filesystem::path& path);

private:
    int _fd = -1;
    uint64_t _size = 0;
};

} // namespace tessaly
