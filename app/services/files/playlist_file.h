#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Changes one playlist as a whole, safely against other processes changing it too: the file is locked, read, and
// replaced by its new contents before the lock is let go, so that two jobs each pointing a line at a renamed disc
// both land. A playlist that is a symbolic link stays one: the file it points at is what changes. Blocking: call
// it from the worker.
class PlaylistFile {
public:
    struct Result {
        bool changed = false;
        QString error; // why the playlist could not be read or written; empty otherwise
    };
    // The new contents for the current ones, or none to leave the file as it is.
    using Change = std::function<std::optional<QByteArray>(const QByteArray& current)>;

    static Result edit(const QString& path, const Change& change);
};
