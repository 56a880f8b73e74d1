#pragma once

#include "services/dat/dat_problem.h"

#include <QString>
#include <QStringList>

#include <memory>

class DatIndex;

// The disc databases a job verifies against, read into one index.
struct DatSet {
    std::shared_ptr<const DatIndex> index; // never null once loaded; may hold no entry
    QStringList warnings;                  // output lines, each beginning with "Warning: "
};

// Reads the DAT files a path names (a file, or every .dat and .xml directly inside a folder) in Logiqx XML or
// ClrMamePro text format, whichever each file holds. A file that cannot be read, or not whole, gives one warning
// line naming it (and the line where reading stopped); what it held before the flaw is kept. Blocking: call it
// off the UI thread.
class DatLoader {
public:
    // Larger files are refused: the largest real databases are a few hundred megabytes at most.
    static constexpr qint64 maxFileBytes = qint64(1) << 30;

    static DatSet load(const QString& path, const DatCancelCheck& cancelled = {});
    // The DAT files of a path, folder entries sorted by name; empty when there are none.
    static QStringList files(const QString& path);
};
