#pragma once

#include "services/dat/dat_verdict.h"

#include "common/rename_no_replace.h"

#include <QString>
#include <QStringList>

// Gives a verified CHD its DAT entry's name ("<entry>.chd", made safe for any file system) in its folder, never in
// place of another file, and points the folder's .m3u playlists that list it at the new name. Blocking: call it
// from the worker.
class DatRename {
public:
    struct Result {
        QString path; // where the CHD is now
        bool renamed = false;
        QStringList lines; // "Renamed: <old path> → <new name>", playlists updated, and warnings
    };

    // Tests force the fallback of file systems without RENAME_NOREPLACE.
    explicit DatRename(tessaly::NoReplaceMethod method = tessaly::NoReplaceMethod::renameFlag);

    // Nothing unless the verdict is Verified and the CHD is named otherwise.
    Result rename(const QString& chdPath, const DatVerdict& verdict) const;

    // "<entry>.chd" with / \ : * ? " < > | made "_", control characters dropped, no trailing dots or blanks, no
    // device name of Windows (CON, NUL, COM1...) as its first part, and at most 255 bytes of UTF-8. Empty when
    // nothing of the name is left.
    static QString fileName(const QString& entry);

private:
    tessaly::NoReplaceMethod _method;
};
