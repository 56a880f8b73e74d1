#pragma once

namespace tessaly {

// How a name is given without replacing what holds it: RENAME_NOREPLACE, or (on file systems without it, and in
// tests) a hard link, which fails when the name is taken, then the old name's removal.
enum class NoReplaceMethod { renameFlag, linkThenUnlink };

// Gives `from` in the folder `fromDir` the name `to` in `toDir` (AT_FDCWD for paths) unless an entry already has
// that name: 0, EEXIST when the name is taken, or another errno. Nothing is left half done: when the old name
// cannot be removed after a link, the new one goes again.
int renameNoReplace(int fromDir, const char* from, int toDir, const char* to,
                    NoReplaceMethod method = NoReplaceMethod::renameFlag);

} // namespace tessaly
