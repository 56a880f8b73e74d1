#include "archive/disc_archive.h"

#include "sheets/sheet_text.h"
#include "util/error.h"
#include "util/file_reader.h"
#include "util/job_control.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace tessaly {

namespace {

constexpr uint64_t maxTextBytes = 1 << 20;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// libarchive reading through our own file callbacks, so that a cancel also ends a long skip through solid
// (7z) data, which happens inside a single library call.
class ArchiveStream {
public:
    ArchiveStream(const std::filesystem::path& path, JobControl& job) : _job(job), _buffer(1 << 16) {
        try {
            _fd = FileReader::openDescriptor(path);
        } catch (const Error& error) {
            throw Error(ErrorCode::Io, "cannot be opened (" + error.message() + ")");
        }
        _archive = archive_read_new();
        if (!_archive) {
            ::close(_fd);
            throw std::bad_alloc();
        }
        archive_read_support_format_zip(_archive);
        archive_read_support_format_7zip(_archive);
        archive_read_support_filter_all(_archive);
        archive_read_set_callback_data(_archive, this);
        archive_read_set_read_callback(_archive, _read);
        archive_read_set_skip_callback(_archive, _skip);
        archive_read_set_seek_callback(_archive, _seek);
        if (archive_read_open1(_archive) != ARCHIVE_OK) {
            checkCancelled();
            const std::string reason = archive_error_string(_archive) ? archive_error_string(_archive) : "";
            archive_read_free(_archive);
            ::close(_fd);
            throw Error(ErrorCode::InvalidArgument, "cannot be opened as a .zip or .7z archive (" + reason + ")");
        }
    }
    ~ArchiveStream() {
        archive_read_free(_archive);
        ::close(_fd);
    }
    ArchiveStream(const ArchiveStream&) = delete;
    ArchiveStream& operator=(const ArchiveStream&) = delete;

    archive* get() const { return _archive; }
    void checkCancelled() const {
        if (_job.cancelled())
            throw Error(ErrorCode::Cancelled, "Cancelled");
    }

    // The next header, or false at the end; throws for damaged or protected archives.
    bool next(archive_entry** entry, const std::string& previous) {
        const int status = archive_read_next_header(_archive, entry);
        if (status == ARCHIVE_EOF)
            return false;
        if (status < ARCHIVE_WARN)
            fail(previous);
        if (archive_entry_is_encrypted(*entry))
            throw Error(ErrorCode::InvalidArgument, "is password-protected (\"" +
                                                        std::string(archive_entry_pathname(*entry)) +
                                                        "\"); unpack it by hand");
        return true;
    }

    [[noreturn]] void fail(const std::string& member) const {
        checkCancelled();
        const char* reason = archive_error_string(_archive);
        const std::string what = reason ? reason : "unreadable data";
        if (what.find("assword") != std::string::npos || what.find("ncrypt") != std::string::npos)
            throw Error(ErrorCode::InvalidArgument, "is password-protected" +
                                                        (member.empty() ? "" : " (\"" + member + "\")") +
                                                        "; unpack it by hand");
        throw Error(ErrorCode::InvalidArgument,
                    "is damaged" + (member.empty() ? "" : " at \"" + member + "\"") + " (" + what + ")");
    }

private:
    static la_ssize_t _read(archive* a, void* self, const void** buffer) {
        auto* stream = static_cast<ArchiveStream*>(self);
        if (stream->_job.cancelled()) {
            archive_set_error(a, ECANCELED, "Cancelled");
            return -1;
        }
        const ssize_t got = ::read(stream->_fd, stream->_buffer.data(), stream->_buffer.size());
        if (got < 0)
            archive_set_error(a, errno, "%s", std::strerror(errno));
        *buffer = stream->_buffer.data();
        return got;
    }
    static la_int64_t _skip(archive*, void* self, la_int64_t request) {
        auto* stream = static_cast<ArchiveStream*>(self);
        const off_t from = ::lseek(stream->_fd, 0, SEEK_CUR);
        const off_t to = ::lseek(stream->_fd, static_cast<off_t>(request), SEEK_CUR);
        return from < 0 || to < 0 ? 0 : to - from;
    }
    static la_int64_t _seek(archive*, void* self, la_int64_t offset, int whence) {
        const off_t to = ::lseek(static_cast<ArchiveStream*>(self)->_fd, static_cast<off_t>(offset), whence);
        return to < 0 ? ARCHIVE_FATAL : to;
    }

    JobControl& _job;
    int _fd = -1;
    archive* _archive = nullptr;
    std::vector<uint8_t> _buffer;
};

bool isFile(archive_entry* entry) {
    return archive_entry_filetype(entry) == AE_IFREG;
}

} // namespace

bool DiscArchive::isArchive(const std::filesystem::path& path) {
    const std::string extension = lower(SheetText::utf8FromPath(path.extension()));
    return extension == ".zip" || extension == ".7z";
}

DiscArchive::DiscArchive(const std::filesystem::path& path, JobControl& job) : _path(path) {
    ArchiveStream stream(path, job);
    archive_entry* entry = nullptr;
    std::string name;
    while (stream.next(&entry, name)) {
        stream.checkCancelled();
        const char* raw = archive_entry_pathname(entry);
        name = raw ? raw : "";
        if (!isFile(entry) || name.empty())
            continue;
        // Streamed zips may not say; such members cannot be bounded and are refused on extraction.
        const bool known = archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0;
        _members.push_back({name, known ? uint64_t(archive_entry_size(entry)) : UINT64_MAX});
    }
}

std::map<size_t, std::string> DiscArchive::readTexts(const std::set<size_t>& wanted, JobControl& job) const {
    std::map<size_t, std::string> texts;
    ArchiveStream stream(_path, job);
    archive_entry* entry = nullptr;
    std::string name;
    size_t index = 0;
    while (texts.size() < wanted.size() && stream.next(&entry, name)) {
        name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
        if (!isFile(entry) || name.empty() || !wanted.count(index++))
            continue;
        const uint64_t size = _members.at(index - 1).size;
        if (size > maxTextBytes)
            throw Error(ErrorCode::InvalidArgument, "holds \"" + name + "\", far too large for a sheet");
        std::string content(static_cast<size_t>(size), '\0');
        const la_ssize_t got = archive_read_data(stream.get(), content.data(), content.size());
        if (got < 0 || static_cast<size_t>(got) != content.size())
            stream.fail(name);
        texts.emplace(index - 1, std::move(content));
    }
    return texts;
}

size_t DiscArchive::find(const std::string& name) const {
    for (size_t i = 0; i < _members.size(); ++i)
        if (_members[i].name == name)
            return i;
    const std::string lowered = lower(name);
    for (size_t i = 0; i < _members.size(); ++i)
        if (lower(_members[i].name) == lowered)
            return i;
    return std::string::npos;
}

void DiscArchive::extract(const std::map<size_t, std::filesystem::path>& wanted, JobControl& job) const {
    uint64_t total = 0;
    for (const auto& [index, target] : wanted)
        total += std::min<uint64_t>(_members.at(index).size, UINT64_MAX / 256);
    ArchiveStream stream(_path, job);
    archive_entry* entry = nullptr;
    std::vector<uint8_t> block(1 << 16);
    uint64_t done = 0;
    size_t index = 0;
    size_t remaining = wanted.size();
    std::string name;
    while (remaining > 0 && stream.next(&entry, name)) {
        name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
        if (!isFile(entry) || name.empty())
            continue;
        const auto it = wanted.find(index++);
        if (it == wanted.end())
            continue;
        --remaining;
        const uint64_t limit = _members.at(it->first).size;
        if (limit == UINT64_MAX)
            throw Error(ErrorCode::InvalidArgument, "does not give the size of \"" + name + "\"; unpack it by hand");
        const int fd = ::open(it->second.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            throw Error(ErrorCode::Io, "cannot unpack \"" + name + "\" (" + std::strerror(errno) + ")");
        uint64_t written = 0;
        try {
            for (;;) {
                stream.checkCancelled();
                const la_ssize_t got = archive_read_data(stream.get(), block.data(), block.size());
                if (got < 0)
                    stream.fail(name);
                if (got == 0)
                    break;
                written += uint64_t(got);
                if (written > limit)
                    throw Error(ErrorCode::InvalidArgument,
                                "is damaged: \"" + name + "\" holds more than the archive's listing says");
                if (::write(fd, block.data(), size_t(got)) != got)
                    throw Error(ErrorCode::Io, "cannot unpack \"" + name + "\" (" + std::strerror(errno) + ")");
                done += uint64_t(got);
                job.progress(done, total);
            }
            if (written != limit)
                throw Error(ErrorCode::InvalidArgument, "is damaged: \"" + name + "\" is shorter than listed");
        } catch (...) {
            ::close(fd);
            throw;
        }
        if (::close(fd) != 0)
            throw Error(ErrorCode::Io, "cannot unpack \"" + name + "\" (" + std::strerror(errno) + ")");
    }
    if (remaining > 0)
        throw Error(ErrorCode::InvalidArgument, "changed while it was read");
}

} // namespace tessaly
