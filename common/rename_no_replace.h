#pragma once

namespace tessaly {

// How a name is given without replacing what holds it: RENAME_NOREPLACE; on file systems without it, a hard link,
// which fails when the name is taken, then the old name's removal; on those without hard links either (FAT through
// FUSE, some network shares), the name reserved by an exclusive create, then the rename over that empty reservation.
// The first is the default and falls back to the others in turn; tests force each.
enum class NoReplaceMethod { renameFlag, linkThenUnlink, reserveThenRename };

// Gives `from` in the folder `fromDir` the name `to` in `toDir` (AT_FDCWD for paths) unless an entry already has
// that name: 0, EEXIST when the name is taken, or another errno. Nothing is left half done: when the old name
// cannot be removed after a link, the new one goes again.
int renameNoReplace(int fromDir, const char* from, int toDir, const char* to,
                    NoReplaceMethod method = NoReplaceMethod::renameFlag);

} // namespace tessaly
