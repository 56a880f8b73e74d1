#pragma once

#include <QByteArray>
#include <QString>

// Saves a new file and never replaces one: "<stem><suffix>", else "<stem> (2)<suffix>", "<stem> (3)<suffix>"...
// The bytes go to a temporary file in the target folder (created if missing), which is flushed to disk and then
// renamed to the first free name without replacing anything, so that no reader ever sees half a file.
class UniqueFileWriter {
public:
    struct Result {
        QString path;  // the file written, or the one that was meant
        QString error; // empty on success; otherwise why nothing was written
        bool ok() const { return error.isEmpty(); }
        // "Warning: could not write <path>: <reason>", empty on success.
        QString warning() const;
    };

    static Result write(const QString& folder, const QString& stem, const QString& suffix, const QByteArray& bytes);
};
