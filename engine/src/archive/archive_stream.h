#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct archive;
struct archive_entry;

namespace tessaly {

class JobControl;

// One pass of libarchive through a .zip or .7z, reading the file through our own callbacks so that a cancel
// also ends a long skip through solid (7z) data, which happens inside a single library call. Members are the
// regular files, counted from 0 in the order DiscArchive lists them.
class ArchiveStream {
public:
    // Throws Error naming the reason when the file cannot be opened as an archive.
    ArchiveStream(const std::filesystem::path& path, JobControl& job);
    ~ArchiveStream();
    ArchiveStream(const ArchiveStream&) = delete;
    ArchiveStream& operator=(const ArchiveStream&) = delete;

    // Moves to the next member, or returns false at the end; throws for damaged or protected archives.
    bool nextMember();
    size_t member() const { return _member; }
    const std::string& name() const { return _name; }
    archive* get() const { return _archive; }
    archive_entry* entry() const { return _entry; }
    // Whether libarchive reads this archive as a zip (as opposed to a 7z); known after the first member.
    bool isZip() const;

    void checkCancelled() const;
    // The error for a failed libarchive call while reading `member` (empty: none): cancelled, password or damage.
    [[noreturn]] void fail(const std::string& member) const;

private:
    friend struct ArchiveCallbacks;

    JobControl& _job;
    int _fd = -1;
    archive* _archive = nullptr;
    archive_entry* _entry = nullptr;
    std::vector<uint8_t> _buffer;
    size_t _member = SIZE_MAX;
    std::string _name;
};

} // namespace tessaly
