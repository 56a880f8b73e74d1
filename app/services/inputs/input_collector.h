#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "services/model/chd_operation.h"

// Turns the paths dropped on an operation's button into the job's input files. It only reads the file system:
// whatever is missing or unreadable just shortens the list. Path comparisons are exact, except the name
// tests, which compare lower-cased copies.
class InputCollector {
public:
    // expandInputPaths, then normalizeInputsForOperation, on a pool thread; the future holds the inputs.
    static QFuture<QStringList> collect(ChdOperation operation, const QStringList& droppedPaths);

    // Which files found below a dropped folder are taken; none given: all of them.
    using FolderFilter = std::function<bool(const QString& path)>;

    // Trims each path (dropping the empty ones), replaces each folder by the files below it in listing
    // order (links inside folders are neither taken nor followed; a link dropped directly is), skips what does
    // not exist, and keeps each path at its first place only. A folder that cannot be read ends its listing.
    // collect() lets read, extract and hash take from folders only ".chd" files and the archives that may hold one:
    // the disc images beside them are their sources, not inputs. A file dropped by itself is always taken.
    static QStringList expandInputPaths(const QStringList& paths, const FolderFilter& takeFromFolder = {});
    // For compress, each ".bin" is replaced by the sheet beside it that names it; an ".img" by the CloneCD ".ccd"
    // of its name, else by a sheet naming it (else it stays: a hard-disk image); an ".ecm" by the sheet naming it
    // or the file it packs; an ".mdf" by its ".mds"; ".sub" and ".sbi" files are left out; a path taken before
    // is not taken again. Every other operation gets the list unchanged.
    static QStringList normalizeInputsForOperation(ChdOperation operation, const QStringList& paths);
};
