#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

#include "services/inputs/folder_listing.h"
#include "services/model/collected_inputs.h"

// Which sheets name a file: what ties a ".bin" to its disc when a folder is dropped, and what keeps a shared track
// out of the trash. Each folder is listed once and each of its sheets (".cue", ".gdi", ".toc", links to them
// included) read once; lookups then cost no file access, so a folder of thousands of discs is read in one pass.
//
// The reading is lenient and errs on the side of naming too much: every quoted text and every blank-separated word
// of a sheet counts as a name, read against the sheet's own folder ("..", "/" and "\" understood), and also as a
// name beside the sheet; names compare in any letter case, by their bytes' readings as UTF-8, Windows-1252 or
// Shift-JIS (NameReadings), so a sheet written in any of those finds its files whichever way their names were
// kept. A sheet that names a file in another folder is found from that folder too.
class SheetReferences {
public:
    // Lists `folder` (once: a folder added before is not read again) and reads its sheets.
    void addFolder(const QString& folder);
    // The same for a folder already listed.
    void addListed(const ListedFolder& folder);

    // The sheets naming the file `name` (its bytes as the file system holds them) in `folder`, in the order read.
    QStringList sheetsNaming(const QString& folder, const std::string& name) const;
    // The same for a path.
    QStringList sheetsNaming(const QString& path) const;
    // The first of them.
    std::optional<QString> firstNaming(const QString& folder, const std::string& name) const;
    // The file of `folder` (one added) whose name is `name` in any letter case.
    std::optional<QString> fileNamed(const QString& folder, const QString& name) const;

    // What could not be read: a folder not listed whole, a sheet that cannot be opened, a link to a sheet that
    // leads nowhere. Nothing is known of what those name.
    const QList<ListingProblem>& unreadable() const { return _unreadable; }
    // Whether a listing's problem may leave a sheet unread: a folder not listed whole, or an entry that cannot be
    // read whose name is a sheet's.
    static bool mayHideSheets(const ListingProblem& problem);

private:
    void _readSheet(const QString& folderKey, const QString& path);
    void _addName(const QString& key, int sheet);

    QSet<QString> _folders;             // keys of the folders added
    QHash<QString, QString> _files;     // folder key + "/" + lower-case name: the file's path
    QStringList _sheets;                // every sheet read, in order
    QHash<QString, QList<int>> _naming; // a name's key: the sheets naming it
    QList<ListingProblem> _unreadable;
};
