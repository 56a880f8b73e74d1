#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessaly {

// Appends long outputs to open files in large writes that bypass the page cache (O_DIRECT) where the file
// system allows: the bytes are not copied into the cache and do not crowd it. Whole aligned blocks go out
// directly; a file's last partial block, and everything on file systems that refuse, go through the cache.
// One buffer serves one file at a time. Failures return false with errno set.
class AppendWriter {
public:
    // Alignment of direct writes (offset, size and memory): a multiple of every usual logical block size.
    static constexpr size_t BlockBytes = 4096;
    static constexpr size_t BufferBytes = 512 << 10;

    AppendWriter() = default;
    ~AppendWriter();
    AppendWriter(const AppendWriter&) = delete;
    AppendWriter& operator=(const AppendWriter&) = delete;

    // Starts appending to `fd` (open for writing, kept by the caller) at its end. finish() the previous first.
    bool start(int fd);
    bool append(std::span<const uint8_t> data);
    // Writes what is buffered and hands the descriptor back with its own flags.
    bool finish();
    // Bytes of the current file written so far (buffered ones included).
    uint64_t size() const { return _position + _used; }

private:
    size_t _capacity() const { return BufferBytes - size_t(_position % BlockBytes); }
    bool _drain();
    bool _setDirect(bool on);

    int _fd = -1;
    uint8_t* _buffer = nullptr;
    size_t _used = 0;
    uint64_t _position = 0; // where the buffer's first byte goes
    bool _direct = false;   // O_DIRECT is set on _fd
    bool _directRefused = false;
};

} // namespace tessaly
