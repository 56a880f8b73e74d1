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
// What a caller other than a drop asks of the input listing.
struct InputListing {
    bool exactPaths = false; // typed paths: taken as given, no blanks trimmed
    // Called on the listing thread with how many files were found so far; it must be cheap and thread-safe.
    std::function<void(qsizetype files)> progress;
};

class InputCollector {
public:
    using Listing = InputListing;

    // expandInputPaths, then normalizeInputsForOperation, on a pool thread; the future holds the inputs.
    static QFuture<QStringList> collect(ChdOperation operation, const QStringList& droppedPaths, Listing listing = {});

    // Which files found below a dropped folder are taken; none given: all of them.
    using FolderFilter = std::function<bool(const QString& path)>;

    // Trims each path (dropping the empty ones), replaces each folder by the files below it in listing
    // order (links inside folders are neither taken nor followed; a link dropped directly is), skips what does
    // not exist, and keeps each path at its first place only. A folder that cannot be read ends its listing.
    // collect() lets read, extract and hash take from folders only ".chd" files and the archives that may hold one:
    // the disc images beside them are their sources, not inputs. A file dropped by itself is always taken.
    // `listing` may ask for the paths as given (nothing trimmed) and hear of each file found.
    static QStringList expandInputPaths(const QStringList& paths, const FolderFilter& takeFromFolder = {},
                                        const Listing& listing = {});
    // For compress, each ".bin" is replaced by the sheet beside it that names it; an ".img" by the CloneCD ".ccd"
    // of its name, else by a sheet naming it (else it stays: a hard-disk image); an ".ecm" by the sheet naming it
    // or the file it packs; an ".mdf" by its ".mds"; ".sub" and ".sbi" files are left out; a path taken before
    // is not taken again. Every other operation gets the list unchanged.
    static QStringList normalizeInputsForOperation(ChdOperation operation, const QStringList& paths);
};
