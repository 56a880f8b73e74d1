/*
 * Hands out descriptors of nameless files in one folder. create() opens the folder on first use,
 * makes each file relative to that descriptor and records it in _files, which the destructor
 * closes. Readers open a file again through pathOf(), which works only while the descriptor is
 * still open in this process.
 */
#include "archive/scratch_files.h"

#include "common/temporary_files.h"
#include "sheets/sheet_text.h"
#include "util/error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tessaly {

ScratchFiles::ScratchFiles(std::filesystem::path folder) : _folder(std::move(folder)) {}

ScratchFiles::~ScratchFiles() {
    for (const int fd : _files)
        ::close(fd);
    if (_dir >= 0)
        ::close(_dir);
}

int ScratchFiles::create(const std::string& what) {
    const auto fail = [&] {
        return Error(ErrorCode::Io, "cannot unpack \"" + what + "\" into \"" + SheetText::utf8FromPath(_folder) +
                                        "\" (" + std::strerror(errno) + ")");
    };
    if (_dir < 0)
        _dir = ::open(_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (_dir < 0)
        throw fail();
    // Room is reserved before the file exists, so that push_back below cannot throw and leak the
    // descriptor.
    _files.reserve(_files.size() + 1);
    int fd = TemporaryFiles::createUnnamed(_dir);
    if (fd < 0 && TemporaryFiles::unsupported(errno)) {
        std::string name;
        fd = TemporaryFiles::createNamed(_dir, name);
        if (fd >= 0)
            ::unlinkat(_dir, name.c_str(), 0);
    }
    if (fd < 0)
        throw fail();
    _files.push_back(fd);
    return fd;
}

std::filesystem::path ScratchFiles::pathOf(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

void ScratchFiles::requireSpace(uint64_t bytes, const std::string& what) const {
    struct statvfs info {};
    // A file system that cannot be queried does not stop the job; the check is simply left out.
    if (::statvfs(_folder.c_str(), &info) != 0)
        return;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize.
    const uint64_t available = uint64_t(info.f_bavail) * info.f_frsize;
    if (bytes > available)
        throw Error(ErrorCode::Io, "not enough free space in \"" + SheetText::utf8FromPath(_folder) +
                                       "\" to unpack \"" + what + "\" (" + std::to_string(bytes) + " bytes needed)");
}

} // namespace tessaly
