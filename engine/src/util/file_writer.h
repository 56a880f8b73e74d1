#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace tessaly {

// A buffered, append-mostly output file that can also patch earlier bytes and read back what it wrote.
class FileWriter {
public:
    // Creates or truncates the file, refusing a symbolic link in its place; throws Error(Io) with the reason.
    explicit FileWriter(const std::filesystem::path& path);
    // Writes to an open file (read and write access, empty) through a duplicate of `fd`; the caller keeps `fd`.
    explicit FileWriter(int fd);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Offset where the next append lands.
    uint64_t position() const { return _position; }
    void append(std::span<const uint8_t> data);
    void appendZeros(uint64_t count);
    // Overwrites bytes already appended (flushes first).
    void writeAt(uint64_t offset, std::span<const uint8_t> data);
    // Reads bytes already appended (flushes first).
    void readAt(uint64_t offset, std::span<uint8_t> out);
    void flush();
    // Flushes and closes; errors are thrown. The destructor closes silently.
    void close();

private:
    void _writeAll(uint64_t offset, const uint8_t* data, size_t size);

    int _fd = -1;
    uint64_t _position = 0;
    uint64_t _bufferStart = 0;
    std::vector<uint8_t> _buffer;
};

} // namespace tessaly
