/*
 * Sorts paths by their ending alone, without opening the file, so "disc.chd.zip" is an archive and
 * not a CHD.
 */
#include "services/model/file_kind.h"

#include <initializer_list>

namespace {

// The suffixes carry their dot, so a name like "mychd" does not match; an empty path matches none.
bool endsWithAny(QStringView path, std::initializer_list<QStringView> suffixes) {
    for (QStringView suffix : suffixes)
        if (path.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

bool FileKind::isChd(QStringView path) {
    return endsWithAny(path, {u".chd"});
}

bool FileKind::isArchive(QStringView path) {
    return endsWithAny(path, {u".zip", u".7z"});
}

bool FileKind::isSheet(QStringView path) {
    return endsWithAny(path, {u".cue", u".gdi", u".toc"});
}

bool FileKind::isPlaylist(QStringView path) {
    return endsWithAny(path, {u".m3u"});
}
