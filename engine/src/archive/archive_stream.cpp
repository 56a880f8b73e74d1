/*
 * Feeds a file to libarchive through callbacks and steps over its regular files, turning library
 * failures into Error. The callbacks get the stream object itself as their data and share its
 * descriptor, buffer and job, so the object must stay at one address while the archive is open. A
 * cancel noticed in the read callback surfaces as an ordinary library failure, which is why the
 * error paths ask the job before they look at libarchive's message. Reading is forward only: each
 * step to the next member gives up what was left of the current one.
 */
#include "archive/archive_stream.h"

#include "archive/libarchive_api.h"
#include "util/error.h"
#include "util/file_reader.h"
#include "util/job_control.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace tessaly {

// Static functions match libarchive's C callback types, and the struct is a friend so that they
// can reach the stream's private fields.
struct ArchiveCallbacks {
    static la_ssize_t read(archive* a, void* self, const void** buffer) {
        auto* stream = static_cast<ArchiveStream*>(self);
        // Checked once per buffer of up to 64 KiB, so a library call that reads through a lot of
        // data still ends soon after a cancel.
        if (stream->_job.cancelled()) {
            LibArchive::get().archive_set_error(a, ECANCELED, "Cancelled");
            return -1;
        }
        const ssize_t got = ::read(stream->_fd, stream->_buffer.data(), stream->_buffer.size());
        if (got < 0)
            LibArchive::get().archive_set_error(a, errno, "%s", std::strerror(errno));
        *buffer = stream->_buffer.data();
        // 0 tells libarchive that the file has ended and -1 that reading failed. The buffer must
        // stay untouched until the next read, as libarchive uses it in place.
        return got;
    }
    static la_int64_t skip(archive*, void* self, la_int64_t request) {
        auto* stream = static_cast<ArchiveStream*>(self);
        const off_t from = ::lseek(stream->_fd, 0, SEEK_CUR);
        const off_t to = ::lseek(stream->_fd, static_cast<off_t>(request), SEEK_CUR);
        // Reports the distance really moved. 0 is no error here: libarchive then reads through the
        // bytes instead.
        return from < 0 || to < 0 ? 0 : to - from;
    }
    static la_int64_t seek(archive*, void* self, la_int64_t offset, int whence) {
        const off_t to = ::lseek(static_cast<ArchiveStream*>(self)->_fd, static_cast<off_t>(offset), whence);
        return to < 0 ? ARCHIVE_FATAL : to;
    }
};

ArchiveStream::ArchiveStream(const std::filesystem::path& path, JobControl& job) : _job(job), _buffer(1 << 16) {
    try {
        _fd = FileReader::openDescriptor(path);
    } catch (const Error& error) {
        throw Error(ErrorCode::Io, "cannot be opened (" + error.message() + ")");
    }
    _archive = LibArchive::get().archive_read_new();
    // The destructor doesn't run when a constructor throws, so each failure from here on must
    // release by hand what is already open.
    if (!_archive) {
        ::close(_fd);
        throw std::bad_alloc();
    }
    LibArchive::get().archive_read_support_format_zip(_archive);
    LibArchive::get().archive_read_support_format_7zip(_archive);
    LibArchive::get().archive_read_support_filter_all(_archive);
    LibArchive::get().archive_read_set_callback_data(_archive, this);
    LibArchive::get().archive_read_set_read_callback(_archive, ArchiveCallbacks::read);
    LibArchive::get().archive_read_set_skip_callback(_archive, ArchiveCallbacks::skip);
    LibArchive::get().archive_read_set_seek_callback(_archive, ArchiveCallbacks::seek);
    if (LibArchive::get().archive_read_open1(_archive) != ARCHIVE_OK) {
        const bool cancelled = _job.cancelled();
        // The message belongs to the handle, so it is copied before the handle is freed.
        const std::string reason =
            LibArchive::get().archive_error_string(_archive) ? LibArchive::get().archive_error_string(_archive) : "";
        LibArchive::get().archive_read_free(_archive);
        ::close(_fd);
        if (cancelled)
            throw Error(ErrorCode::Cancelled, "Cancelled");
        throw Error(ErrorCode::InvalidArgument, "cannot be opened as a .zip or .7z archive (" + reason + ")");
    }
}

ArchiveStream::~ArchiveStream() {
    LibArchive::get().archive_read_free(_archive);
    ::close(_fd);
}

bool ArchiveStream::nextMember() {
    for (;;) {
        const int status = LibArchive::get().archive_read_next_header(_archive, &_entry);
        if (status == ARCHIVE_EOF)
            return false;
        // A mere warning still leaves a usable entry. After a failure there is no new name, so the
        // error gives the last member reached, or none before the first.
        if (status < ARCHIVE_WARN)
            fail(_name);
        const char* raw = LibArchive::get().archive_entry_pathname(_entry);
        if (LibArchive::get().archive_entry_is_encrypted(_entry))
            throw Error(ErrorCode::InvalidArgument,
                        "is password-protected (\"" + std::string(raw ? raw : "") + "\"); unpack it by hand");
        if (LibArchive::get().archive_entry_filetype(_entry) != AE_IFREG || !raw || !*raw)
            continue;
        _name = raw;
        // Folders and nameless entries are passed over without a number: "cd/", "cd/a.cue",
        // "cd/a.bin" count as none, 0 and 1. SIZE_MAX stands for "before the first".
        _member = _member == SIZE_MAX ? 0 : _member + 1;
        return true;
    }
}

bool ArchiveStream::isZip() const {
    // The low bits of the format code tell variants of a format apart, so they are masked off.
    return (LibArchive::get().archive_format(_archive) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
}

void ArchiveStream::checkCancelled() const {
    if (_job.cancelled())
        throw Error(ErrorCode::Cancelled, "Cancelled");
}

void ArchiveStream::fail(const std::string& member) const {
    checkCancelled();
    const char* reason = LibArchive::get().archive_error_string(_archive);
    std::string what = reason ? reason : "cut short?";
    while (!what.empty() && std::isspace(static_cast<unsigned char>(what.back())))
        what.pop_back();
    // Leaving out the first letter matches "Password" and "password", "Encrypted" and "encrypted".
    if (what.find("assword") != std::string::npos || what.find("ncrypt") != std::string::npos)
        throw Error(ErrorCode::InvalidArgument,
                    "is password-protected" + (member.empty() ? "" : " (\"" + member + "\")") + "; unpack it by hand");
    throw Error(ErrorCode::InvalidArgument,
                "is damaged" + (member.empty() ? "" : " at \"" + member + "\"") + " (" + what + ")");
}

} // namespace tessaly
