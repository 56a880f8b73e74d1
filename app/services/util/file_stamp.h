#pragma once

#include <QString>

#include <optional>

// What a file looks like from outside, to tell that it changed without reading it: which file it is (device and
// inode), its size, and its modification and status-change times in nanoseconds since the epoch.
struct FileStamp {
    qint64 device = 0;
    qint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool regular = false; // a regular file, not a folder or a device

    bool operator==(const FileStamp&) const = default;

    // The entry at `path`, links followed; none when it cannot be read.
    static std::optional<FileStamp> of(const QString& path);
};
