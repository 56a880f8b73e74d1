#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include "services/inputs/folder_listing.h"
#include "services/model/chd_operation.h"
#include "services/model/collected_inputs.h"

// What a caller other than a drop asks of the listing.
struct InputListing {
    bool exactPaths = false; // typed paths: taken as given, no blanks trimmed
    // Called on the listing's thread as it goes; it must be cheap and thread-safe.
    FolderListing::Progress progress;
};

// Turns the paths dropped on an operation's button into the job's inputs. It only reads the file system: each
// folder is listed once (FolderListing) and, for a create, each sheet read once (SheetReferences), so the time it
// takes grows with the number of files, not with its square. Name tests compare lower-cased copies.
class InputCollector {
public:
    using Listing = InputListing;

    // On a pool thread: the folders listed (read, extract and hash take from folders only ".chd" files and the
    // archives that may hold one: the disc images beside them are their sources, not inputs; a file dropped by
    // itself is always taken), then normalizeInputsForOperation. `progress` is called on that thread as the listing
    // goes. An input whose name is not text the engine can be given is a failed problem, not an input.
    static QFuture<CollectedInputs> collect(ChdOperation operation, const QStringList& droppedPaths,
                                            Listing listing = {});
    // The same, on the calling thread.
    static CollectedInputs collectNow(ChdOperation operation, const QStringList& droppedPaths,
                                      const Listing& listing = {});
    // For compress, each ".bin" is replaced by the first sheet that names it (see SheetReferences); an ".img" by the
    // CloneCD ".ccd" of its name, else by a sheet naming it (else it stays: a hard-disk image); an ".ecm" by the sheet
    // naming it or the file it packs; an ".mdf" by its ".mds"; ".sub" and ".sbi" files are left out; a path taken
    // before is not taken again; a CHD beside a disc of its name is left out. The sheets looked at are those of the
    // folders of `paths`. Every other operation gets the list unchanged.
    static QStringList normalizeInputsForOperation(ChdOperation operation, const QStringList& paths);
    // The line that shows the listing's progress: "Listing… 12,000 files".
    static QString progressText(qint64 filesListed);
};
