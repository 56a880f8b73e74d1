/*
 * Answers the kernel's requests on a mount from its MountTree and ChdMount, reached through the
 * session's user data. Node numbers go out through lookup and come back as the subject of later
 * requests. open leaves a pointer to an OpenFile in the handle, read uses it and release deletes
 * it. Handlers may run on several threads at once; the tree is only read, and read buffers come
 * from the pool in FuseServer. Each request gets exactly one reply, after which req is no longer
 * valid.
 */
#include "fuse_operations.h"

#include "fuse_server.h"
#include "mount/chd_mount.h"
#include "mount/file_view.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tessaly {

namespace {

// Nothing in a mount ever changes: the kernel may keep names and attributes as long as it likes.
constexpr double foreverSeconds = 86400.0;
constexpr unsigned long blockBytes = 4096;

FuseServer& serverOf(fuse_req_t req) {
    return *static_cast<FuseServer*>(fuse_req_userdata(req));
}

const MountTree& treeOf(fuse_req_t req) {
    return serverOf(req).mount().tree();
}

// False for a number that names nothing.
bool attributes(const MountTree& tree, uint64_t number, struct stat& out) {
    const MountTree::Node* node = tree.node(number);
    if (!node)
        return false;
    out = {};
    out.st_ino = number;
    out.st_uid = ::getuid();
    out.st_gid = ::getgid();
    out.st_atim = out.st_mtim = out.st_ctim = node->mtime;
    if (node->file) {
        out.st_mode = S_IFREG | 0444;
        out.st_nlink = 1;
        out.st_size = off_t(node->file->size());
        // st_blocks counts units of 512 bytes, rounded up: 2352 bytes give 5.
        out.st_blocks = (out.st_size + 511) / 512;
    } else {
        out.st_mode = S_IFDIR | 0555;
        // By Unix custom, one link for the folder's name, one for its "." and one for the ".." of
        // each subfolder.
        out.st_nlink = nlink_t(2 + tree.folders(number));
    }
    return true;
}

void lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    const MountTree& tree = treeOf(req);
    fuse_entry_param entry{};
    entry.ino = tree.lookup(parent, name);
    if (entry.ino == 0 || !attributes(tree, entry.ino, entry.attr)) {
        // A plain ENOENT, unlike a reply with ino 0, does not let the kernel remember that the
        // name is missing.
        fuse_reply_err(req, ENOENT);
        return;
    }
    entry.attr_timeout = entry.entry_timeout = foreverSeconds;
    fuse_reply_entry(req, &entry);
}

void getattr(fuse_req_t req, fuse_ino_t number, fuse_file_info*) {
    struct stat status {};
    if (!attributes(treeOf(req), number, status))
        fuse_reply_err(req, ENOENT);
    else
        fuse_reply_attr(req, &status, foreverSeconds);
}

void readdir(fuse_req_t req, fuse_ino_t number, size_t size, off_t offset, fuse_file_info*) {
    const MountTree& tree = treeOf(req);
    const MountTree::Node* node = tree.node(number);
    if (!node || node->file) {
        fuse_reply_err(req, node ? ENOTDIR : ENOENT);
        return;
    }
    std::vector<std::pair<std::string, uint64_t>> entries = {{".", number}, {"..", node->parent}};
    for (const auto& [name, child] : node->children)
        entries.emplace_back(name, child);
    std::vector<char> buffer(size);
    size_t used = 0;
    // Each entry carries the index after its own as its offset, and the kernel resumes from the
    // last it took: after ".", ".." and one child that is 3, the second child. Past the last entry
    // the reply is empty, which ends the listing.
    for (size_t i = size_t(std::max<off_t>(offset, 0)); i < entries.size(); ++i) {
        struct stat status {};
        status.st_ino = entries[i].second;
        status.st_mode = tree.node(entries[i].second)->file ? S_IFREG : S_IFDIR;
        const size_t need =
            fuse_add_direntry(req, buffer.data() + used, size - used, entries[i].first.c_str(), &status, off_t(i + 1));
        // fuse_add_direntry returns the room an entry needs even when it does not fit, and then
        // writes nothing.
        if (need > size - used)
            break;
        used += need;
    }
    fuse_reply_buf(req, buffer.data(), used);
}

void open(fuse_req_t req, fuse_ino_t number, fuse_file_info* info) {
    if ((info->flags & O_ACCMODE) != O_RDONLY) {
        fuse_reply_err(req, EROFS);
        return;
    }
    std::unique_ptr<ChdMount::OpenFile> file = serverOf(req).mount().open(number);
    if (!file) {
        fuse_reply_err(req, treeOf(req).node(number) ? EISDIR : ENOENT);
        return;
    }
    info->keep_cache = 1; // the bytes never change
    info->fh = reinterpret_cast<uint64_t>(file.get());
    // Only a delivered reply brings a release later, so until then the unique_ptr keeps the file
    // and frees it on failure.
    if (fuse_reply_open(req, info) == 0)
        file.release();
}

void read(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, fuse_file_info* info) {
    FuseServer& server = serverOf(req);
    auto& file = *reinterpret_cast<ChdMount::OpenFile*>(info->fh);
    std::vector<uint8_t> buffer;
    try {
        buffer = server.takeBuffer(size);
    } catch (const std::bad_alloc&) {
        fuse_reply_err(req, ENOMEM);
        return;
    }
    const int64_t got = server.mount().read(file, uint64_t(std::max<off_t>(offset, 0)), {buffer.data(), size});
    if (got < 0)
        fuse_reply_err(req, int(-got));
    else
        fuse_reply_buf(req, reinterpret_cast<const char*>(buffer.data()), size_t(got));
    // The reply has been sent by now, so the buffer may serve another read.
    server.giveBuffer(std::move(buffer));
}

void release(fuse_req_t req, fuse_ino_t, fuse_file_info* info) {
    delete reinterpret_cast<ChdMount::OpenFile*>(info->fh);
    fuse_reply_err(req, 0);
}

void statfs(fuse_req_t req, fuse_ino_t) {
    const MountTree& tree = treeOf(req);
    uint64_t bytes = 0;
    // Node numbers must run from root to count() without a gap, as each is looked up and used
    // directly.
    for (uint64_t number = MountTree::root; number <= tree.count(); ++number)
        if (const FileView* file = tree.node(number)->file)
            bytes += file->size();
    // Free blocks and free files stay 0, so the mount shows as full.
    struct statvfs status {};
    status.f_bsize = status.f_frsize = blockBytes;
    status.f_blocks = (bytes + blockBytes - 1) / blockBytes;
    status.f_files = tree.count();
    status.f_namemax = 255;
    status.f_flag = ST_RDONLY;
    fuse_reply_statfs(req, &status);
}

fuse_lowlevel_ops makeOperations() {
    // Requests whose member stays null are answered by libfuse itself.
    fuse_lowlevel_ops operations{};
    operations.lookup = lookup;
    operations.getattr = getattr;
    operations.readdir = readdir;
    operations.open = open;
    operations.read = read;
    operations.release = release;
    operations.statfs = statfs;
    return operations;
}

} // namespace

const fuse_lowlevel_ops& fuseOperations() {
    static const fuse_lowlevel_ops operations = makeOperations();
    return operations;
}

} // namespace tessaly
