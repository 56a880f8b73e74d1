#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tessaly {

class Error;
class JobControl;

// A .zip or .7z archive of disc images, read with libarchive. Member names are only ever compared, never used
// as paths: callers choose where each extracted member goes. Errors are Error(InvalidArgument/Io) whose message
// names the member when one is at fault.
class DiscArchive {
public:
    struct Member {
        std::string name;  // as stored, '/' separated
        uint64_t size = 0; // UINT64_MAX when the archive does not say
    };

    // By extension: .zip or .7z (any case).
    static bool isArchive(const std::filesystem::path& path);

    // Lists the regular files (headers only: no data is decompressed). Refuses password-protected and damaged
    // archives.
    DiscArchive(const std::filesystem::path& path, JobControl& job);

    const std::filesystem::path& path() const { return _path; }
    const std::vector<Member>& members() const { return _members; }
    // A zip's central directory leads to any member without decompressing the others; in a 7z, reaching a
    // member may mean decompressing every member before it in its solid block.
    bool reachesMembersDirectly() const { return _zip; }
    // The wanted members' contents, for small text files (sheets); refuses members over 1 MiB.
    std::map<size_t, std::string> readTexts(const std::set<size_t>& wanted, JobControl& job) const;
    // The member of that name: exactly, else ignoring ASCII case; npos when there is none.
    size_t find(const std::string& name) const;

    // Writes each wanted member (index -> descriptor of an empty file open for writing, kept by the caller) to
    // its file. A member that holds more bytes than the archive's listing says fails, so the listing bounds the
    // disk used. Polls job.cancelled() between blocks; reports progress(bytes, total bytes wanted).
    void extract(const std::map<size_t, int>& wanted, JobControl& job) const;

    // Errors about a member's data, shared by every reader of an archive.
    static Error unknownSize(const std::string& member);
    static Error longerThanListed(const std::string& member);
    static Error shorterThanListed(const std::string& member);
    static Error changed();

private:
    std::filesystem::path _path;
    std::vector<Member> _members;
    bool _zip = false;
};

} // namespace tessaly
