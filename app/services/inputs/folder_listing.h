#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

#include "services/model/collected_inputs.h"

// One folder's files as listed once: what a drop's later lookups (the sheet that names a track, the control file
// beside an image) read instead of listing the folder again.
struct ListedFolder {
    struct File {
        std::string bytes; // the name as the file system holds it
        QString name;      // as text
    };
    QString path;
    std::vector<File> files; // regular files, links to them included, in listing order
};

// The files of a drop: each dropped file, and every regular file below each dropped folder in listing order (a
// folder's files, then each of its folders in turn). A link inside a folder is followed once: a file reached twice
// (by a link, a hard link or a second drop) is taken at its first place only, and a link to a folder already listed
// (a loop) or to nothing is skipped with a note. A folder that cannot be listed whole is a failed problem, and the
// rest is listed. A path that does not exist is left out. Blocking: call it off the UI thread.
class FolderListing {
public:
    // Called on the listing's thread as it goes, with the number of files found so far.
    using Progress = std::function<void(qint64 filesListed)>;
    // Which files found below a dropped folder are taken; none given: all of them.
    using Filter = std::function<bool(const QString& path)>;

    // Paths are trimmed of blanks (dropped text) unless `exactPaths` (typed paths, taken as given).
    static FolderListing list(const QStringList& paths, const Filter& take = {}, const Progress& progress = {},
                              bool exactPaths = false);
    // The files of the one folder `path`, without the folders in it; a link that leads nowhere is a note.
    static FolderListing listOne(const QString& path);

    QStringList files;
    QList<ListingProblem> problems;
    std::vector<ListedFolder> folders;
    QSet<QString> untellable; // files whose names are not text the job can pass on (not UTF-8)

private:
    class Walk;
};
