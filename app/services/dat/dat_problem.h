#pragma once

#include <QString>

#include <functional>

// Why a DAT file was not read whole, and where: the line the reader had reached (0 when there is none).
struct DatProblem {
    qint64 line = 0;
    QString reason;
    bool stopped = false; // reading ended here; otherwise a bad value was skipped and reading went on
};

// Asked now and then during a long read; true ends the read early.
using DatCancelCheck = std::function<bool()>;
