#pragma once

#include <QByteArray>
#include <QString>

// Publishes a file whole: readers see either no file or all of its bytes. The bytes go to an unnamed file in the
// target folder (O_TMPFILE), flushed to disk, which then gets its name; where the file system has no unnamed
// files, a hidden temporary with an unpredictable name stands in, locked while in use and removed on failure.
// The folder is created when missing and flushed after the name is given. Blocking: call it off the UI thread.
class FilePublisher {
public:
    struct Result {
        QString path;  // the file written, or the one that was meant
        QString error; // empty on success; otherwise why nothing was written
        bool ok() const { return error.isEmpty(); }
        // "Warning: could not write <path>: <reason>", empty on success.
        QString warning() const;
    };

    // How the bytes reach the folder before they get their name. Tests force the named temporary.
    enum class Staging { unnamedFirst, namedTemporary };

    explicit FilePublisher(Staging staging = Staging::unnamedFirst);

    // A new file that replaces nothing: "<stem><suffix>", else "<stem> (2)<suffix>", "<stem> (3)<suffix>"...
    Result publishNew(const QString& folder, const QString& stem, const QString& suffix, const QByteArray& bytes) const;
    // A new file at exactly `path`; refused when something is there already.
    Result publishExact(const QString& path, const QByteArray& bytes) const;
    // The file at `path`, replacing what is there at once (the settings file).
    Result replace(const QString& path, const QByteArray& bytes) const;

private:
    Staging _staging;
};
