#pragma once

#include <cstdint>
#include <string>

namespace tessaly {

// Files that have no name until they are complete, shared by the engine and the application so that both make,
// recognise and sweep the same temporaries. Where the file system allows, a file is created unnamed (O_TMPFILE): a
// process killed at any instant leaves nothing. Elsewhere it gets a short hidden name (".tessaly-" and 16 hex
// digits), locked (flock) for as long as its creator holds it open; a later sweep removes such files that nobody
// holds any more.
namespace TemporaryFiles {

// A new unnamed file in the folder `dir` (read and write). -1 with errno set; errno EOPNOTSUPP when the file
// system (or kernel) cannot make one, which callers take as the cue to use a named one.
int createUnnamed(int dir);
// A new hidden named file in `dir`, created exclusively (no link is followed or reused) and locked; its name is
// stored in `name`. -1 with errno set.
int createNamed(int dir, std::string& name);
// True when errno from createUnnamed means the file system has no unnamed files.
bool unsupported(int error);
// Gives the unnamed file `fd` the name `name` in `dir`; fails with EEXIST rather than replace an entry. Works
// without /proc where the process may open files by their inode.
bool link(int fd, int dir, const std::string& name);
// Whether `name` has the form createNamed gives.
bool isTemporaryName(const std::string& name);

struct Swept {
    size_t files = 0;
    uint64_t bytes = 0;
};
// Removes from `dir` the named temporaries that no process holds and that were last changed at least
// `minimumAge` seconds ago.
Swept sweep(int dir, int64_t minimumAge = 60);

} // namespace TemporaryFiles

} // namespace tessaly
