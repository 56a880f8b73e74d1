#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tessaly {

// A private folder (mode 0700, unpredictable name) for members unpacked from an archive, removed with
// everything in it when this object goes away: on success, failure and cancel alike.
class ScratchFolder {
public:
    // Created inside `parent`; throws Error(Io) naming the reason when it cannot be.
    explicit ScratchFolder(const std::filesystem::path& parent);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return _path; }
    // Throws Error(Io) when the file system has less room than `bytes` for unpacking what `what` names.
    void requireSpace(uint64_t bytes, const std::string& what) const;

private:
    std::filesystem::path _path;
};

} // namespace tessaly
