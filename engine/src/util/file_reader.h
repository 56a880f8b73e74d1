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

    // The same checks, for code that reads through stdio; the caller closes the stream.
    static std::FILE* openStream(const std::filesystem::path& path);

private:
    // A descriptor for reading, after the checks above; stores the size.
    static int _open(const std::filesystem::path& path, uint64_t& size);

    int _fd = -1;
    uint64_t _size = 0;
};

} // namespace tessaly
