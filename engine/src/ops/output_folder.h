#pragma once

#include <filesystem>

namespace tessaly {

// The folder an operation writes into, created when missing. Unless keep() is called, a folder this object
// created is removed again (if empty) when it goes away, so a failed operation leaves nothing behind.
class OutputFolder {
public:
    // Throws Error when the path exists but is not a folder, or cannot be created.
    explicit OutputFolder(std::filesystem::path folder);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    const std::filesystem::path& path() const { return _folder; }
    void keep() { _kept = true; }

private:
    std::filesystem::path _folder;
    std::filesystem::path _firstCreated;
    bool _kept = false;
};

} // namespace tessaly
