/*
 * Builds the folder tree of a mount in one vector, where an entry's number is its index plus one
 * and 0 means no entry. Folders map names to numbers, so finding an entry takes one step through
 * node and one through the folder's map. Adding may move the nodes in memory, so pointers from
 * node hold only until the next addition.
 */
#include "mount/mount_tree.h"

#include "mount/file_view.h"
#include "util/error.h"

namespace tessaly {

MountTree::MountTree(timespec rootTime) {
    Node top;
    top.mtime = rootTime;
    _nodes.push_back(std::move(top));
}

// Callers make sure the name is free: emplace would keep the old entry and leave the new node
// unreachable by name. A parent that does not exist makes at() throw.
uint64_t MountTree::_add(uint64_t parent, Node node) {
    Node& folder = _nodes.at(parent - 1);
    node.parent = parent;
    node.path = folder.path.empty() ? node.name : folder.path + "/" + node.name;
    // The number is the size before the push plus one: the first entry after the root gets 2.
    // `folder` refers into the vector, so its last use has to come before push_back, which may
    // reallocate.
    const uint64_t number = _nodes.size() + 1;
    folder.children.emplace(node.name, number);
    _nodes.push_back(std::move(node));
    return number;
}

uint64_t MountTree::addFolder(uint64_t parent, const std::string& name, timespec mtime) {
    std::string unique = name;
    // Counts up until a name is free: with "Disc" and "Disc (2)" taken, the third becomes "Disc
    // (3)".
    for (int n = 2; lookup(parent, unique) != 0; ++n)
        unique = name + " (" + std::to_string(n) + ")";
    Node node;
    node.name = unique;
    node.mtime = mtime;
    return _add(parent, std::move(node));
}

uint64_t MountTree::addFile(uint64_t parent, const FileView& file, const CachedChd& chd, timespec mtime) {
    if (lookup(parent, file.name()) != 0)
        throw Error(ErrorCode::InvalidArgument, "two files would both be named \"" + file.name() + "\"");
    Node node;
    node.name = file.name();
    node.mtime = mtime;
    // Only addresses are kept, so the view and its CHD must outlive the tree.
    node.file = &file;
    node.chd = &chd;
    return _add(parent, std::move(node));
}

const MountTree::Node* MountTree::node(uint64_t number) const {
    return number >= 1 && number <= _nodes.size() ? &_nodes[number - 1] : nullptr;
}

uint64_t MountTree::lookup(uint64_t parent, std::string_view name) const {
    const Node* folder = node(parent);
    if (!folder)
        return 0;
    const auto found = folder->children.find(name);
    return found == folder->children.end() ? 0 : found->second;
}

size_t MountTree::folders(uint64_t number) const {
    size_t count = 0;
    for (const auto& [name, child] : _nodes.at(number - 1).children)
        count += node(child)->file == nullptr;
    return count;
}

} // namespace tessaly
