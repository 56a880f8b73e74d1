#pragma once

#include "services/dat/dat_problem.h"

#include <optional>

class DatIndex;
class QFile;

// Reads a Logiqx XML file as LogiqxDatReader does, with the same result, but a large file in two halves on two
// threads: the halves are cut after an entry's closing tag near the middle and each read as a document of its
// own. Files that could read differently in halves (another encoding than UTF-8, a DTD with declarations) and
// halves that fail are read whole instead, so that warnings are those of a plain read.
class LogiqxFileReader {
public:
    static constexpr qint64 defaultSplitBytes = qint64(16) << 20;

    static std::optional<DatProblem> read(const QString& path, DatIndex& index, const DatCancelCheck& cancelled = {},
                                          qint64 splitAbove = defaultSplitBytes);
    // Where the second half starts: just after the first entry's closing tag past the middle; 0 when the file is
    // to be read whole.
    static qint64 splitPoint(QFile& file);
};
