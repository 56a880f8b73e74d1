#pragma once

#include "services/dat/dat_problem.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class DatIndex;

// The disc databases a job verifies against, read into one index.
struct DatSet {
    std::shared_ptr<const DatIndex> index; // never null once loaded; may hold no entry
    QStringList warnings;                  // output lines, each beginning with "Warning: "
};

// Reads the DAT files a path names (a file, or every .dat and .xml directly inside a folder) in Logiqx XML or
// ClrMamePro text format, whichever each file holds. A file that cannot be read, or not to its end (cut short, or
// broken), is refused whole with one warning line naming it and the line where reading stopped: a database that
// lacks its end would report the discs it lost as missing. A bad value in one entry is named and the rest is used.
// Of several versions of one database (the same name in their headers), only the newest is used, and each older
// one is named as superseded. Blocking: call it off the UI thread.
class DatLoader {
public:
    // Larger files are refused: the largest real databases are a few hundred megabytes at most.
    static constexpr qint64 maxFileBytes = qint64(1) << 30;

    static DatSet load(const QString& path, const DatCancelCheck& cancelled = {});
    // Why the path names no DAT file to read ("<path> does not exist", "<path> holds no .dat or .xml file"); none
    // when it does. A terminal run treats such a path as a usage error.
    static std::optional<QString> pathProblem(const QString& path);
    // The DAT files of a path, folder entries sorted by name; empty when there are none.
    static QStringList files(const QString& path);
};
