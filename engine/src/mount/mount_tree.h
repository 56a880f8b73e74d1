#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

class CachedChd;
class FileView;

// The folders and files of a mount, numbered for the kernel: the root is 1, every other entry gets the next
// number when added. Nothing is added once the mount serves requests, so lookups need no lock.
class MountTree {
public:
    static constexpr uint64_t root = 1;

    struct Node {
        std::string name;
        std::string path; // from the mount's root, for messages
        uint64_t parent = root;
        timespec mtime{};
        const FileView* file = nullptr; // null for a folder
        const CachedChd* chd = nullptr; // the file's CHD
        std::map<std::string, uint64_t, std::less<>> children;
    };

    explicit MountTree(timespec rootTime);

    // A folder under `parent` named `name`, or "<name> (2)", "<name> (3)" ... when that is taken. Returns its
    // number.
    uint64_t addFolder(uint64_t parent, const std::string& name, timespec mtime);
    // Throws Error(InvalidArgument) when the name is taken.
    uint64_t addFile(uint64_t parent, const FileView& file, const CachedChd& chd, timespec mtime);

    // Null for a number that names nothing.
    const Node* node(uint64_t number) const;
    // 0 when `parent` has no entry of that name.
    uint64_t lookup(uint64_t parent, std::string_view name) const;
    uint64_t count() const { return _nodes.size(); }
    // Subfolders of a folder (what its link count needs).
    size_t folders(uint64_t number) const;

private:
    uint64_t _add(uint64_t parent, Node node);

    std::vector<Node> _nodes; // number n at n - 1
};

} // namespace tessaly
