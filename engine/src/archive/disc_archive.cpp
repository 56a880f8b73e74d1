#include "archive/disc_archive.h"

#include "sheets/sheet_text.h"
#include "util/error.h"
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

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

ArchivePtr openArchive(const std::filesystem::path& path) {
    ArchivePtr a(archive_read_new());
    if (!a)
        throw std::bad_alloc();
    archive_read_support_format_zip(a.get());
    archive_read_support_format_7zip(a.get());
    archive_read_support_filter_all(a.get());
    if (archive_read_open_filename(a.get(), path.c_str(), 1 << 16) != ARCHIVE_OK)
        throw Error(ErrorCode::InvalidArgument,
                    std::string("cannot be opened as a .zip or .7z archive (") + archive_error_string(a.get()) + ")");
    return a;
}

[[noreturn]] void damaged(archive* a, const std::string& member) {
    const char* reason = archive_error_string(a);
    const std::string what = reason ? reason : "unreadable data";
    if (what.find("assword") != std::string::npos || what.find("ncrypt") != std::string::npos)
        throw Error(ErrorCode::InvalidArgument,
                    "is password-protected" + (member.empty() ? "" : " (\"" + member + "\")") + "; unpack it by hand");
    throw Error(ErrorCode::InvalidArgument,
                "is damaged" + (member.empty() ? "" : " at \"" + member + "\"") + " (" + what + ")");
}

// The next header, or false at the end; throws for damaged or protected archives.
bool nextEntry(archive* a, archive_entry** entry, const std::string& previous) {
    const int status = archive_read_next_header(a, entry);
    if (status == ARCHIVE_EOF)
        return false;
    if (status < ARCHIVE_WARN)
        damaged(a, previous);
    if (archive_entry_is_encrypted(*entry))
        throw Error(ErrorCode::InvalidArgument, "is password-protected (\"" +
                                                    std::string(archive_entry_pathname(*entry)) +
                                                    "\"); unpack it by hand");
    return true;
}

bool isFile(archive_entry* entry) {
    return archive_entry_filetype(entry) == AE_IFREG;
}

} // namespace

bool DiscArchive::isArchive(const std::filesystem::path& path) {
    const std::string extension = lower(SheetText::utf8FromPath(path.extension()));
    return extension == ".zip" || extension == ".7z";
}

DiscArchive::DiscArchive(const std::filesystem::path& path, const std::vector<std::string>& textExtensions,
                         JobControl& job)
    : _path(path) {
    ArchivePtr a = openArchive(path);
    archive_entry* entry = nullptr;
    std::string name;
    while (nextEntry(a.get(), &entry, name)) {
        if (job.cancelled())
            throw Error(ErrorCode::Cancelled, "Cancelled");
        const char* raw = archive_entry_pathname(entry);
        name = raw ? raw : "";
        if (!isFile(entry) || name.empty())
            continue;
        // Streamed zips may not say; such members cannot be bounded and are refused on extraction.
        const bool known = archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0;
        _members.push_back({name, known ? uint64_t(archive_entry_size(entry)) : UINT64_MAX});
        const std::string lowered = lower(name);
        const bool text = std::any_of(textExtensions.begin(), textExtensions.end(),
                                      [&](const std::string& e) { return endsWith(lowered, e); });
        if (!text || _members.back().size > maxTextBytes)
            continue;
        std::string content(static_cast<size_t>(_members.back().size), '\0');
        const la_ssize_t got = archive_read_data(a.get(), content.data(), content.size());
        if (got < 0 || static_cast<size_t>(got) != content.size())
            damaged(a.get(), name);
        _texts.emplace(_members.size() - 1, std::move(content));
    }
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
    ArchivePtr a = openArchive(_path);
    archive_entry* entry = nullptr;
    std::vector<uint8_t> block(1 << 16);
    uint64_t done = 0;
    size_t index = 0;
    size_t remaining = wanted.size();
    std::string name;
    while (remaining > 0 && nextEntry(a.get(), &entry, name)) {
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
                if (job.cancelled())
                    throw Error(ErrorCode::Cancelled, "Cancelled");
                const la_ssize_t got = archive_read_data(a.get(), block.data(), block.size());
                if (got < 0)
                    damaged(a.get(), name);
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
