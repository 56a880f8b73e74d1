#pragma once

#include <filesystem>

namespace tessaly {

// The checks made before mounting, each failing with an Error whose message names the path and says why.
class MountPoint {
public:
    // The mount point must be an existing, empty folder: a mount would hide what is in it.
    static void requireEmptyFolder(const std::filesystem::path& folder);
    // FUSE needs its device, open for reading and writing.
    static void requireFuseDevice(const std::filesystem::path& device = "/dev/fuse");
};

} // namespace tessaly
