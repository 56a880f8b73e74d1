/*
 * Collects appended bytes in a 1 MiB buffer and writes them with pwrite, so the descriptor's file
 * position is never used. _position counts everything appended, while _bufferStart is the file
 * offset of the buffer's first byte; flush() brings the two together. Patching and reading back
 * flush first, so they work on bytes already handed to the system.
 */
#include "util/file_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "util/error.h"

namespace tessaly {

namespace {
constexpr size_t BufferBytes = 1 << 20;

// Reads errno, so call it before anything else can change it.
Error ioError(const char* what) {
    return Error(ErrorCode::Io, std::string(what) + " (" + std::strerror(errno) + ")");
}
} // namespace

FileWriter::FileWriter(const std::filesystem::path& path) {
    // Read access is needed because readAt() uses the same descriptor.
    _fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (_fd < 0)
        throw ioError("Cannot create file");
    _buffer.reserve(BufferBytes);
}

FileWriter::FileWriter(int fd) {
    _fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (_fd < 0)
        throw ioError("Cannot create file");
    _buffer.reserve(BufferBytes);
}

FileWriter::~FileWriter() {
    if (_fd >= 0)
        ::close(_fd);
}

void FileWriter::_writeAll(uint64_t offset, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::pwrite(_fd, data, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw ioError("Write failed");
        data += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
}

void FileWriter::flush() {
    if (_fd < 0)
        throw Error(ErrorCode::Io, "Write failed (file closed)");
    if (!_buffer.empty())
        _writeAll(_bufferStart, _buffer.data(), _buffer.size());
    _buffer.clear();
    _bufferStart = _position;
}

void FileWriter::append(std::span<const uint8_t> data) {
    if (_buffer.size() + data.size() > BufferBytes)
        flush();
    // Whenever this holds, the check above has left the buffer empty, so writing past it keeps the
    // bytes in order.
    if (data.size() >= BufferBytes) {
        _writeAll(_position, data.data(), data.size());
        _position += data.size();
        _bufferStart = _position;
        return;
    }
    _buffer.insert(_buffer.end(), data.begin(), data.end());
    _position += data.size();
}

void FileWriter::appendZeros(uint64_t count) {
    static const uint8_t zeros[4096] = {};
    while (count > 0) {
        const size_t n = size_t(std::min<uint64_t>(count, sizeof zeros));
        append({zeros, n});
        count -= n;
    }
}

void FileWriter::writeAt(uint64_t offset, std::span<const uint8_t> data) {
    // Bytes still buffered would otherwise be written later, over the patch.
    flush();
    _writeAll(offset, data.data(), data.size());
}

void FileWriter::readAt(uint64_t offset, std::span<uint8_t> out) {
    flush();
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(_fd, out.data() + done, out.size() - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw ioError("Read-back failed");
        done += size_t(n);
    }
}

void FileWriter::close() {
    flush();
    const int fd = _fd;
    // Cleared before closing, so the destructor cannot close the same number again, even when
    // close() fails. If the flush throws, _fd is still set and the destructor closes it.
    _fd = -1;
    if (::close(fd) != 0)
        throw ioError("Closing the file failed");
}

} // namespace tessaly
