#include "util/file_reader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/error.h"

namespace tessaly {

FileReader::FileReader(const std::filesystem::path& path) {
    _fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (_fd < 0)
        throw Error(ErrorCode::Io, std::string("Cannot open file (") + std::strerror(errno) + ")");
    struct stat st {};
    if (::fstat(_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(_fd);
        _fd = -1;
        throw Error(ErrorCode::Io, "Not a regular file");
    }
    _size = uint64_t(st.st_size);
}

FileReader::~FileReader() {
    if (_fd >= 0)
        ::close(_fd);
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
