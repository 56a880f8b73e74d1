#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace tessaly {

// A read-only file with positioned reads, safe to share between threads.
class FileReader {
public:
    // Throws Error(Io) naming the reason (not the path) when the file cannot be opened.
    explicit FileReader(const std::filesystem::path& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    uint64_t size() const { return _size; }
    // Reads exactly out.size() bytes at offset; throws Error(Truncated) when they are not all there.
    void readAt(uint64_t offset, std::span<uint8_t> out) const;

private:
    int _fd = -1;
    uint64_t _size = 0;
};

} // namespace tessaly
