#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QMimeData;

// Turns what the desktop shell drops into plain paths. Each item is a line of the shell's "text/uri-list" (or
// a plain path); a "file://" item is strictly percent-decoded as UTF-8 and then read by the platform's
// file-URI rules, and anything else is taken unchanged.
class DropPaths {
public:
    // Which platform's rules turn the part of a "file://" item after the scheme into a local path.
    enum class FileUriRules { posix, windows, native };

    // The dropped items in the order given: the lines of "text/uri-list" (comments and blank lines skipped),
    // or the encoded URLs when the data has no such list.
    static QStringList itemsFromMimeData(const QMimeData& mime);
    // The path one item stands for; none when the item cannot be decoded.
    static std::optional<QString> pathForItem(const QString& item, FileUriRules rules = FileUriRules::native);
    // The paths of all items, in order; none when any item cannot be decoded, which voids the whole drop.
    static std::optional<QStringList> pathsForItems(const QStringList& items);
};
