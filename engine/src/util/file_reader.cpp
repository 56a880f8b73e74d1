#include "util/file_reader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/error.h"

namespace tessaly {

int FileReader::openDescriptor(const std::filesystem::path& path) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, beyond the reach of cancel.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw Error(ErrorCode::Io, std::string("Cannot open file (") + std::strerror(errno) + ")");
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        ::close(fd);
        throw Error(ErrorCode::Io, "Not a regular file");
    }
    // Reads of regular files and block devices do not depend on the flag; drop it all the same.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

FileReader::FileReader(const std::filesystem::path& path) : _fd(openDescriptor(path)) {
    // The end's offset: a block device's size too, which fstat does not give.
    const off_t end = ::lseek(_fd, 0, SEEK_END);
    _size = end > 0 ? uint64_t(end) : 0;
}

FileReader::~FileReader() {
    if (_fd >= 0)
        ::close(_fd);
}

std::FILE* FileReader::openStream(const std::filesystem::path& path) {
    const int fd = openDescriptor(path);
    std::FILE* stream = ::fdopen(fd, "rb");
    if (!stream) {
        ::close(fd);
        throw Error(ErrorCode::Io, std::string("Cannot open file (") + std::strerror(errno) + ")");
    }
    return stream;
}

void FileReader::readAt(uint64_t offset, std::span<uint8_t> out) const {
    if (offset > _size || out.size() > _size - offset)
        throw Error(ErrorCode::Truncated, "File is truncated");
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(_fd, out.data() + done, out.size() - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Error(ErrorCode::Io, std::string("Read failed (") + std::strerror(errno) + ")");
        if (n == 0)
            throw Error(ErrorCode::Truncated, "File is truncated");
        done += size_t(n);
    }
}

} // namespace tessaly
