#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tessaly {

class ChdReader;
class JobControl;
class ParentFinder;

// Opening a CHD named by the user, with the checks every operation wants first. A .zip or .7z archive that holds
// exactly one .chd stands for that CHD: it is unpacked into a private folder in the system's temporary folder and
// unlinked as soon as it is open, so nothing is left behind whatever happens next.
class ChdInput {
public:
    // Throws Error: "File not found", "Is a folder, not a file", "Not a regular file", the archive's or the
    // reader's own errors. `job` is polled while an archive is unpacked.
    static std::unique_ptr<ChdReader> open(const std::filesystem::path& path, JobControl& job);
    static std::unique_ptr<ChdReader> open(const std::filesystem::path& path);
    // Also gives a child CHD its parents, found by `parents`, and refuses it when they are not found ("Needs its
    // parent CHD (SHA-1 ...); looked in ...").
    static std::unique_ptr<ChdReader> openForData(const std::filesystem::path& path, JobControl& job,
                                                  ParentFinder& parents);
    // The files of a child's parents, nearest first, as UTF-8 (the records' "parents").
    static std::vector<std::string> parentFiles(const ChdReader& reader);
    // Throws the error an input path that is not an existing regular file (or block device) deserves.
    static void requireFile(const std::filesystem::path& path);
};

} // namespace tessaly
