#pragma once

#include <QString>

// What a file is by its name's suffix (any letter case): the one place that says which suffixes mean a CHD, an
// archive that may hold discs or CHDs, a disc's sheet, or a playlist.
namespace FileKind {

bool isChd(QStringView path);      // .chd
bool isArchive(QStringView path);  // .zip, .7z
bool isSheet(QStringView path);    // .cue, .gdi, .toc
bool isPlaylist(QStringView path); // .m3u

} // namespace FileKind
