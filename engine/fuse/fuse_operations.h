#pragma once

#define FUSE_USE_VERSION 312
#include <fuse_lowlevel.h>

namespace tessaly {

// The requests a read-only mount answers, for a session whose user data is a FuseServer: lookup, getattr,
// readdir, open, read, release and statfs. Opening for writing fails with EROFS.
const fuse_lowlevel_ops& fuseOperations();

} // namespace tessaly
