#pragma once

#include "services/dat/dat_loader.h"
#include "services/util/file_stamp.h"

#include <QString>

#include <mutex>
#include <optional>
#include <vector>

// Keeps the last disc databases read, so that jobs after the first skip the parse while the DAT path and every
// file it names keep their size and modification time. Shared by the jobs of one handler (hold it in a
// shared_ptr); get() may be called from any thread and blocks while another call reads.
class DatCache {
public:
    // The databases of the path (cached or read now), with the warnings of their reading. A read that was
    // cancelled is returned but not kept.
    DatSet get(const QString& path, const DatCancelCheck& cancelled = {});

private:
    struct Stamp {
        QString file;
        std::optional<FileStamp> stamp; // none: missing
        bool operator==(const Stamp&) const = default;
    };
    static std::vector<Stamp> _stamps(const QString& path);

    std::mutex _mutex;
    QString _path;
    std::vector<Stamp> _keptStamps;
    DatSet _kept;
};
