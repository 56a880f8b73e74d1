#include "ops/output_files.h"

#include "common/rename_no_replace.h"
#include "common/temporary_files.h"
#include "sheets/sheet_text.h"
#include "util/error.h"
#include "util/job_control.h"

#include "tessaly_ffi.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

namespace {

// Bytes compared at a time when a leftover may be what would be written.
constexpr size_t CompareBytes = 256 << 10;

std::string reason() {
    return std::strerror(errno);
}

bool readAllAt(int fd, uint8_t* data, size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

// True when the regular file `name` holds exactly the bytes of the open file `fd`. Links are not followed.
bool sameContent(int dir, const std::filesystem::path& name, int fd) {
    const int other = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (other < 0)
        return false;
    struct stat a {
    }, b{};
    bool same = ::fstat(other, &a) == 0 && ::fstat(fd, &b) == 0 && S_ISREG(a.st_mode) && a.st_size == b.st_size;
    std::vector<uint8_t> mine(CompareBytes), theirs(CompareBytes);
    for (off_t at = 0; same && at < a.st_size;) {
        const size_t n = size_t(std::min<off_t>(a.st_size - at, off_t(CompareBytes)));
        same = readAllAt(fd, mine.data(), n, at) && readAllAt(other, theirs.data(), n, at) &&
               std::memcmp(mine.data(), theirs.data(), n) == 0;
        at += off_t(n);
    }
    ::close(other);
    return same;
}

} // namespace

OutputFiles::OutputFiles(std::filesystem::path folder, JobControl& job, Temporaries temporaries)
    : _folder(std::move(folder)), _job(job), _named(temporaries == Temporaries::Named) {
    _dir = ::open(_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (_dir < 0)
        throw Error(ErrorCode::Io,
                    "cannot open the output folder \"" + SheetText::utf8FromPath(_folder) + "\" (" + reason() + ")");
}

void OutputFiles::_sweep() {
    if (_swept)
        return;
    _swept = true;
    const TemporaryFiles::Swept swept = TemporaryFiles::sweep(_dir);
    if (swept.files > 0)
        _job.log(TESSALY_LOG_INFO, "Removed " + std::to_string(swept.files) +
                                       (swept.files == 1 ? " temporary file (" : " temporary files (") +
                                       std::to_string(swept.bytes) + " bytes) that an interrupted job left in \"" +
                                       SheetText::utf8FromPath(_folder) + "\"");
}

int OutputFiles::_create(std::string& temporary) {
    if (!_named) {
        const int fd = TemporaryFiles::createUnnamed(_dir);
        if (fd >= 0 || !TemporaryFiles::unsupported(errno))
            return fd;
        _named = true;
    }
    _sweep();
    return TemporaryFiles::createNamed(_dir, temporary);
}

OutputFiles::~OutputFiles() {
    if (!_committed)
        _removeAll();
    for (const Entry& entry : _entries)
        if (entry.fd >= 0)
            ::close(entry.fd);
    ::close(_dir);
}

size_t OutputFiles::add(const std::string& name, std::optional<uint64_t> bytes, Existing existing) {
    const std::string shown = "\"" + SheetText::utf8FromPath(_folder / SheetText::pathFromUtf8(name)) + "\"";
    const long longest = ::fpathconf(_dir, _PC_NAME_MAX);
    if (name.size() > size_t(longest > 0 ? longest : 255))
        throw Error(ErrorCode::InvalidArgument, "the name of " + shown + " is longer than a file name may be");
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        throw Error(ErrorCode::InvalidArgument, shown + " is not a file name");
    for (const Entry& entry : _entries)
        if (entry.path == SheetText::pathFromUtf8(name))
            throw Error(ErrorCode::InvalidArgument, "two outputs would both be named \"" + name + "\"");
    struct stat found {};
    if (::fstatat(_dir, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0) {
        const bool maybeSame = existing == Existing::AcceptIdentical && S_ISREG(found.st_mode) &&
                               (!bytes || uint64_t(found.st_size) == *bytes);
        if (!maybeSame)
            throw Error(ErrorCode::InvalidArgument, shown + " already exists; nothing was written");
    }
    Entry entry;
    entry.path = SheetText::pathFromUtf8(name);
    entry.existing = existing;
    _entries.push_back(std::move(entry));
    Entry& added = _entries.back();
    added.fd = _create(added.temporary);
    if (added.fd < 0)
        _fail(added, reason());
    return _entries.size() - 1;
}

void OutputFiles::_fail(const Entry& entry, const std::string& what) const {
    throw Error(ErrorCode::Io, "cannot write \"" + SheetText::utf8FromPath(_folder / entry.path) + "\" (" + what + ")");
}

void OutputFiles::_flush() {
    if (_writing == SIZE_MAX)
        return;
    const size_t file = _writing;
    _writing = SIZE_MAX;
    if (!_writer.finish())
        _fail(_entries.at(file), reason());
}

void OutputFiles::write(size_t file, std::span<const uint8_t> data) {
    Entry& entry = _entries.at(file);
    if (_writing != file) {
        _flush();
        if (!_writer.start(entry.fd))
            _fail(entry, reason());
        _writing = file;
    }
    if (!_writer.append(data))
        _fail(entry, reason());
    entry.bytes += data.size();
}

void OutputFiles::write(size_t file, std::string_view text) {
    write(file, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

uint64_t OutputFiles::bytesWritten() const {
    uint64_t bytes = 0;
    for (const Entry& entry : _entries)
        bytes += entry.discarded ? 0 : entry.bytes;
    return bytes;
}

void OutputFiles::discard(size_t file) {
    Entry& entry = _entries.at(file);
    if (_writing == file)
        _flush();
    entry.discarded = true;
    if (!entry.temporary.empty())
        ::unlinkat(_dir, entry.temporary.c_str(), 0);
    entry.temporary.clear();
}

void OutputFiles::_publish(Entry& entry) {
    if (entry.discarded)
        return;
    if (entry.temporary.empty() && TemporaryFiles::link(entry.fd, _dir, entry.path)) {
        entry.renamed = true;
        return;
    }
    const int renamed =
        entry.temporary.empty() ? errno : renameNoReplace(_dir, entry.temporary.c_str(), _dir, entry.path.c_str());
    if (!entry.temporary.empty() && renamed == 0) {
        entry.renamed = true;
        // Someone able to write in the folder could have put another entry (a link) under the temporary name.
        struct stat ours {
        }, published{};
        if (::fstat(entry.fd, &ours) != 0 ||
            ::fstatat(_dir, entry.path.c_str(), &published, AT_SYMLINK_NOFOLLOW) != 0 ||
            ours.st_dev != published.st_dev || ours.st_ino != published.st_ino)
            throw Error(ErrorCode::Io, "\"" + SheetText::utf8FromPath(_folder / entry.path) +
                                           "\" was replaced while it was written; nothing was kept");
        return;
    }
    errno = renamed;
    if (errno != EEXIST)
        _fail(entry, reason());
    if (entry.existing == Existing::AcceptIdentical && sameContent(_dir, entry.path, entry.fd)) {
        // What an interrupted run left: keep it, drop the copy.
        if (!entry.temporary.empty())
            ::unlinkat(_dir, entry.temporary.c_str(), 0);
        entry.temporary.clear();
        return;
    }
    throw Error(ErrorCode::InvalidArgument,
                "\"" + SheetText::utf8FromPath(_folder / entry.path) +
                    (entry.existing == Existing::AcceptIdentical ? "\" already exists; nothing was written"
                                                                 : "\" appeared while writing; nothing was kept"));
}

void OutputFiles::commit() {
    _flush();
    // Data first, then names: after a power cut a published name never stands for a file still empty.
    for (const Entry& entry : _entries)
        if (!entry.discarded && ::fsync(entry.fd) != 0)
            _fail(entry, reason());
    for (Entry& entry : _entries)
        _publish(entry);
    if (::fsync(_dir) != 0 && errno == EIO)
        throw Error(ErrorCode::Io,
                    "cannot write the output folder \"" + SheetText::utf8FromPath(_folder) + "\" (" + reason() + ")");
    _committed = true;
}

void OutputFiles::_removeAll() noexcept {
    for (const Entry& entry : _entries) {
        if (entry.renamed)
            ::unlinkat(_dir, entry.path.c_str(), 0);
        else if (!entry.temporary.empty())
            ::unlinkat(_dir, entry.temporary.c_str(), 0);
    }
}

} // namespace tessaly
