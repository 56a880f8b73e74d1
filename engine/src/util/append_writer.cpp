/*
 * Gathers appended bytes in one aligned buffer and writes them with pwrite at offsets it tracks
 * itself, so the descriptor's file position plays no part after start(). append() drains the
 * buffer each time it fills, finish() drains the rest, and _drain() decides before each write
 * whether O_DIRECT can be on. The buffer is allocated on the first append and kept for later
 * files.
 */
#include "util/append_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace tessaly {

AppendWriter::~AppendWriter() {
    if (_buffer)
        ::operator delete(_buffer, std::align_val_t(BlockBytes));
}

bool AppendWriter::start(int fd) {
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0)
        return false;
    _fd = fd;
    _position = uint64_t(end);
    _used = 0;
    _direct = (::fcntl(fd, F_GETFL) & O_DIRECT) != 0;
    _directRefused = false;
    return true;
}

bool AppendWriter::append(std::span<const uint8_t> data) {
    while (!data.empty()) {
        if (!_buffer)
            _buffer = static_cast<uint8_t*>(::operator new(BufferBytes, std::align_val_t(BlockBytes)));
        // A file that starts at 5000 gets 904 bytes less room, 523384, so the first fill ends at
        // 528384, which is 129 blocks.
        const size_t n = std::min(data.size(), _capacity() - _used);
        std::memcpy(_buffer + _used, data.data(), n);
        _used += n;
        data = data.subspan(n);
        // A full buffer ends on a block boundary of the file, so the next one starts aligned.
        if (_used == _capacity() && !_drain())
            return false;
    }
    return true;
}

bool AppendWriter::finish() {
    const bool written = _drain();
    // Clearing O_DIRECT can change errno, and the write's error is the one to report.
    const int error = errno;
    const bool restored = _setDirect(false);
    _fd = -1;
    if (!written)
        errno = error;
    return written && restored;
}

bool AppendWriter::_setDirect(bool on) {
    if (_direct == on)
        return true;
    const int flags = ::fcntl(_fd, F_GETFL);
    if (flags >= 0 && ::fcntl(_fd, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT) == 0) {
        _direct = on;
        return true;
    }
    // A file system without direct writes says so here or at the first write; the cache then takes them.
    if (on)
        _directRefused = true;
    // Failing to turn O_DIRECT on is no error, but failing to clear it is.
    return on;
}

bool AppendWriter::_drain() {
    const uint8_t* data = _buffer;
    size_t size = _used;
    while (size > 0) {
        // Checked again after every write, since a short one can leave the rest unaligned.
        const bool aligned =
            _position % BlockBytes == 0 && size % BlockBytes == 0 && (data - _buffer) % ptrdiff_t(BlockBytes) == 0;
        if (!_setDirect(aligned && !_directRefused))
            return false;
        const ssize_t n = ::pwrite(_fd, data, size, off_t(_position));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EINVAL && _direct) {
            // The same bytes are tried again through the cache, and the refusal holds until the
            // next start().
            _directRefused = true;
            continue;
        }
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= size_t(n);
        _position += uint64_t(n);
    }
    _used = 0;
    return true;
}

} // namespace tessaly
