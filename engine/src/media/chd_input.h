#pragma once

#include <filesystem>
#include <memory>

namespace tessaly {

class ChdReader;

// Opening a CHD named by the user, with the checks every operation wants first.
class ChdInput {
public:
    // Throws Error: "File not found", "Is a folder, not a file", "Not a regular file", or the reader's own errors.
    static std::unique_ptr<ChdReader> open(const std::filesystem::path& path);
    // Also refuses a child CHD whose parent is not at hand ("Needs its parent CHD (SHA-1 ...)").
    static std::unique_ptr<ChdReader> openForData(const std::filesystem::path& path);
    // Throws the error an input path that is not an existing regular file (or block device) deserves.
    static void requireFile(const std::filesystem::path& path);
};

} // namespace tessaly
