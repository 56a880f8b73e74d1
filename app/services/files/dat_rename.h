#pragma once

#include "services/dat/dat_verdict.h"
#include "services/files/playlist_index.h"

#include "common/rename_no_replace.h"

#include <QString>
#include <QStringList>

#include <functional>

class RenameJournal;

// Gives a verified CHD its DAT entry's name in its folder, with the suffix of its own kind (".chd", or ".zip"/".7z"
// for an archive holding it; the file's own spelling), never in place of another file, and points the .m3u
// playlists that list it at the new name: those of its folder, of the folder above, and of every folder between it
// and the folder that holds all of the job's inputs. One instance per job, on the job's thread: each folder's
// playlists are read once.
class DatRename {
public:
    struct Result {
        QString path; // where the CHD is now
        bool renamed = false;
        QStringList lines; // "Renamed: <old path> → <new name>", playlists updated, and warnings
    };

    // top: the folder holding all of the job's inputs (see commonFolder); journal: where each rename is recorded
    // until its playlists follow, or none. Tests force the fallback of file systems without RENAME_NOREPLACE.
    explicit DatRename(QString top = {}, RenameJournal* journal = nullptr,
                       tessaly::NoReplaceMethod method = tessaly::NoReplaceMethod::renameFlag);

    // Nothing unless the verdict is Verified and the CHD is named otherwise.
    Result rename(const QString& chdPath, const DatVerdict& verdict);

    // "<entry><suffix>" with / \ : * ? " < > | made "_", control characters dropped, no trailing dots or blanks, no
    // device name of Windows (CON, NUL, COM1...) as its first part, and at most 255 bytes of UTF-8. Empty when
    // nothing of the name is left.
    static QString fileName(const QString& entry, const QString& suffix = QStringLiteral(".chd"));
    // The suffix that says what kind of file it is, as the file spells it; empty when its name does not say.
    static QString kindSuffix(const QString& path);
    // The folder that holds every path, as deep as it can be.
    static QString commonFolder(const QStringList& paths);
    // The folders whose playlists follow a rename of the file: its own, the one above, and those up to `top`.
    static QStringList playlistFolders(const QString& path, const QString& top);

    // Runs between a rename and its playlists' update: tests stop the process there.
    std::function<void()> afterRename;

private:
    QString _top;
    RenameJournal* _journal;
    tessaly::NoReplaceMethod _method;
    PlaylistIndex _playlists;
};
