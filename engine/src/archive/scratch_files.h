#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaly {

// Files without names for members unpacked from an archive, made in a chosen folder (for its room) and read
// through /proc/self/fd. They go when this object and every reader opened on them have closed them, and with the
// process however it ends: nothing can outlive the job. Where the file system has no unnamed files, each is
// created under a locked hidden name and unlinked at once.
class ScratchFiles {
public:
    explicit ScratchFiles(std::filesystem::path folder);
    ~ScratchFiles();
    ScratchFiles(const ScratchFiles&) = delete;
    ScratchFiles& operator=(const ScratchFiles&) = delete;

    // A new empty file for unpacking what `what` names; its descriptor stays owned by this object. Throws
    // Error(Io) naming the reason.
    int create(const std::string& what);
    // The path that opens the file of `fd` again, for readers that take a path.
    static std::filesystem::path pathOf(int fd);
    // Throws Error(Io) when the folder's file system has less room than `bytes` for unpacking what `what` names.
    void requireSpace(uint64_t bytes, const std::string& what) const;

private:
    std::filesystem::path _folder;
    int _dir = -1;
    std::vector<int> _files;
};

} // namespace tessaly
