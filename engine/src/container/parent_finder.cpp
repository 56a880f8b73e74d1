#include "container/parent_finder.h"

#include <algorithm>

#include "container/chd_header.h"
#include "container/chd_reader.h"
#include "util/ascii.h"
#include "util/error.h"
#include "util/file_reader.h"
#include "util/job_control.h"

namespace tessaly {

namespace {

// Subfolders looked into below a folder of the search: a collection keeps each game's CHDs in a folder of its own.
constexpr int SearchDepth = 2;

// What a file's header says, or nullopt for anything that is not a CHD with an overall SHA-1.
std::optional<ParentFinder::Candidate> headerFacts(const std::filesystem::path& path) {
    try {
        const FileReader file(path);
        uint8_t head[ChdHeader::V5Bytes] = {};
        const size_t size = size_t(std::min<uint64_t>(file.size(), sizeof head));
        file.readAt(0, {head, size});
        const ChdHeader header = ChdHeader::parse(head, size, file.size());
        if (isZero(header.sha1))
            return std::nullopt;
        return ParentFinder::Candidate{path, header.sha1, header.hasParent()};
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::string name(const std::filesystem::path& path) {
    return path.filename().string();
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

std::filesystem::path folderOf(const std::filesystem::path& file) {
    return file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
}

} // namespace

ParentFinder::ParentFinder(ParentSearch search) : _search(std::move(search)) {}

ParentFinder::~ParentFinder() = default;

void ParentFinder::attach(ChdReader& child, JobControl& job, const std::filesystem::path& named) {
    // The files of the chain so far and their SHA-1s, to tell a loop, and the parents opened for it, kept for the
    // job's other children only once the whole chain stands.
    std::vector<std::filesystem::path> chain{named.empty() ? child.path() : named};
    std::vector<Sha1Digest> chainSha1s{child.info().sha1};
    std::vector<std::pair<Sha1Digest, std::shared_ptr<ChdReader>>> opened;
    ChdReader* current = &child;
    while (current->info().hasParent && !current->parent()) {
        const Sha1Digest wanted = current->info().parentSha1;
        if (const auto open = _open.find(wanted); open != _open.end()) {
            current->setParent(open->second);
            break;
        }
        const std::filesystem::path currentPath = chain.back();
        const auto path = _locate(wanted, folderOf(currentPath), chain, job);
        if (!path) {
            // Only files of the chain itself hold it: the chain loops.
            const auto earlier = std::find(chainSha1s.begin(), chainSha1s.end(), wanted);
            if (earlier != chainSha1s.end()) {
                const std::filesystem::path& named = chain[size_t(earlier - chainSha1s.begin())];
                throw Error(ErrorCode::Corrupt,
                            "The chain of parent CHDs loops: " + name(currentPath) + " names " +
                                (&named == &chain.back() ? std::string("itself")
                                                         : name(named) + ", which comes before it in the chain,") +
                                " as its parent");
            }
            throw Error(ErrorCode::NeedsParent, _notFound(wanted, folderOf(currentPath)));
        }
        if (chain.size() > MaxChain)
            throw Error(ErrorCode::Corrupt, "The chain of parent CHDs is longer than " + std::to_string(MaxChain) +
                                                " files (at " + name(currentPath) + ")");
        std::shared_ptr<ChdReader> parent;
        try {
            parent = std::make_shared<ChdReader>(*path);
        } catch (const Error& error) {
            throw Error(error.code(), "Its parent CHD " + path->string() + " cannot be read (" + error.message() + ")");
        }
        current->setParent(parent);
        opened.emplace_back(wanted, parent);
        chain.push_back(*path);
        chainSha1s.push_back(wanted);
        current = parent.get();
    }
    for (auto& [sha1, parent] : opened)
        _open.emplace(sha1, std::move(parent));
}

std::shared_ptr<const ChdReader> ParentFinder::open(const std::filesystem::path& path, JobControl& job) {
    std::shared_ptr<ChdReader> parent;
    try {
        parent = std::make_shared<ChdReader>(path);
    } catch (const Error& error) {
        throw Error(error.code(), "The parent CHD " + path.string() + " cannot be read (" + error.message() + ")");
    }
    try {
        attach(*parent, job);
    } catch (const Error& error) {
        throw Error(error.code(), "The parent CHD " + name(path) + ": " + error.message());
    }
    return parent;
}

std::vector<std::filesystem::path> ParentFinder::chainOf(const ChdReader& child) {
    std::vector<std::filesystem::path> chain;
    for (const ChdReader* parent = child.parent().get(); parent; parent = parent->parent().get())
        chain.push_back(parent->path());
    return chain;
}

std::optional<std::filesystem::path> ParentFinder::_locate(const Sha1Digest& sha1,
                                                           const std::filesystem::path& ownFolder,
                                                           const std::vector<std::filesystem::path>& chain,
                                                           JobControl& job) {
    // A file of the chain is never its own ancestor, though a child that holds the same data as its parent has
    // the parent's SHA-1.
    const auto outsideChain = [&chain](const std::filesystem::path& file) {
        return std::none_of(chain.begin(), chain.end(),
                            [&file](const std::filesystem::path& link) { return sameFile(link, file); });
    };
    for (const std::filesystem::path& file : _search.files) {
        auto known = _files.find(file);
        if (known == _files.end())
            known = _files.emplace(file, headerFacts(file)).first;
        if (known->second && known->second->sha1 == sha1 && outsideChain(file))
            return file;
    }
    const auto lookIn = [&](const std::filesystem::path& folder, int depth) -> std::optional<std::filesystem::path> {
        const auto it = std::find(_scanned.begin(), _scanned.end(), std::make_pair(folder, depth));
        if (it == _scanned.end()) {
            _scan(folder, depth, job);
            _scanned.emplace_back(folder, depth);
        }
        const auto hit = _byDigest.find(sha1);
        if (hit == _byDigest.end())
            return std::nullopt;
        // A CHD that holds all its data before a copy that is a child itself.
        const Candidate* best = nullptr;
        for (const Candidate& candidate : hit->second)
            if (outsideChain(candidate.file) && (!best || (best->child && !candidate.child)))
                best = &candidate;
        return best ? std::optional(best->file) : std::nullopt;
    };
    if (auto hit = lookIn(ownFolder, 0))
        return hit;
    for (const std::filesystem::path& folder : _search.folders)
        if (auto hit = lookIn(folder, SearchDepth))
            return hit;
    return std::nullopt;
}

void ParentFinder::_scan(const std::filesystem::path& folder, int depth, JobControl& job) {
    std::vector<std::filesystem::path> files, folders;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                                error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code ignored;
        if (it->is_directory(ignored)) {
            // Linked folders are not followed: they may lead back up.
            if (depth > 0 && !it->is_symlink(ignored))
                folders.push_back(it->path());
        } else if (asciiLower(it->path().extension().string()) == ".chd" && it->is_regular_file(ignored)) {
            files.push_back(it->path());
        }
    }
    // Name order, so that of two copies of a parent the same one is taken every time.
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const std::filesystem::path& file : files) {
        if (job.cancelled())
            throw Error(ErrorCode::Cancelled, "Cancelled");
        if (auto facts = headerFacts(file)) {
            auto& known = _byDigest[facts->sha1];
            if (std::none_of(known.begin(), known.end(),
                             [&file](const Candidate& candidate) { return candidate.file == file; }))
                known.push_back(std::move(*facts));
        }
    }
    for (const std::filesystem::path& sub : folders)
        _scan(sub, depth - 1, job);
}

std::string ParentFinder::_notFound(const Sha1Digest& sha1, const std::filesystem::path& ownFolder) const {
    std::string folders = ownFolder.string();
    for (const std::filesystem::path& folder : _search.folders)
        if (!sameFile(folder, ownFolder))
            folders += ", " + folder.string();
    std::string message = "Needs its parent CHD (SHA-1 " + toHex(sha1) + "); looked in " + folders;
    // A file named as a parent that is not this one is the likeliest mistake: say what it holds.
    for (const std::filesystem::path& file : _search.files) {
        const auto known = _files.find(file);
        if (known == _files.end())
            continue;
        message += "; " + file.string() +
                   (known->second ? " is not it (its SHA-1 is " + toHex(known->second->sha1) + ")" : " is not a CHD");
    }
    return message;
}

} // namespace tessaly
