#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "container/chd_info.h"

namespace tessaly {

class ChdReader;
class JobControl;

// Where the parents of child CHDs may be.
struct ParentSearch {
    // Files that may be parents, looked at first: a parent the user named, or one found earlier in the same job.
    std::vector<std::filesystem::path> files;
    // Folders whose .chd files, and those of their subfolders two levels down (a collection's game folders), may be
    // parents.
    std::vector<std::filesystem::path> folders;
};

// Finds and opens the parents of child CHDs for one job. A candidate is taken only when the overall SHA-1 in its
// header equals the one the child names, so a folder of thousands of CHDs costs one header read per file, and
// each folder is read once per finder. Besides the search, each child's own folder (its .chd files only) is
// looked in, first.
class ParentFinder {
public:
    // Parents a chain may hold, the child not counted.
    static constexpr int MaxChain = 16;

    explicit ParentFinder(ParentSearch search = {});
    ~ParentFinder();
    ParentFinder(const ParentFinder&) = delete;
    ParentFinder& operator=(const ParentFinder&) = delete;

    // Gives `child` its parent, and that parent its own, to the end of the chain; nothing for a CHD without one.
    // Throws Error: NeedsParent "Needs its parent CHD (SHA-1 ...); looked in <folders>"; Corrupt for a chain that
    // loops or is too long, naming the files; a parent's own errors, naming it. Polls the job while it searches.
    // `named`: the file the user named, when the child was opened from elsewhere (a member unpacked from it).
    void attach(ChdReader& child, JobControl& job, const std::filesystem::path& named = {});
    // Opens `path` as the parent of new CHDs, with its own parents.
    std::shared_ptr<const ChdReader> open(const std::filesystem::path& path, JobControl& job);

    // The files of `child`'s parents, nearest first.
    static std::vector<std::filesystem::path> chainOf(const ChdReader& child);

    // A file that may be a parent, as its header describes it.
    struct Candidate {
        std::filesystem::path file;
        Sha1Digest sha1;
        bool child = false; // it has a parent itself
    };

private:
    // A file outside `chain` whose SHA-1 is `sha1`, in the order of the search.
    std::optional<std::filesystem::path> _locate(const Sha1Digest& sha1, const std::filesystem::path& ownFolder,
                                                 const std::vector<std::filesystem::path>& chain, JobControl& job);
    void _scan(const std::filesystem::path& folder, int depth, JobControl& job);
    std::string _notFound(const Sha1Digest& sha1, const std::filesystem::path& ownFolder) const;

    ParentSearch _search;
    std::map<Sha1Digest, std::vector<Candidate>> _byDigest;           // what the folders scanned so far hold
    std::vector<std::pair<std::filesystem::path, int>> _scanned;      // folders read, as given, and how deep
    std::map<std::filesystem::path, std::optional<Candidate>> _files; // the search's files, as read
    std::map<Sha1Digest, std::shared_ptr<const ChdReader>> _open;     // parents opened, shared by the job's children
};

} // namespace tessaly
