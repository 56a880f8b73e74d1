#include "services/dat/dat_cache.h"

#include <QFileInfo>

std::vector<DatCache::Stamp> DatCache::_stamps(const QString& path) {
    // The folder's own time changes when a file is added or removed; each file's when it is rewritten.
    std::vector<Stamp> stamps;
    const QFileInfo root(path);
    stamps.push_back({path, root.exists() ? root.size() : -1, root.lastModified()});
    for (const QString& file : DatLoader::files(path)) {
        const QFileInfo info(file);
        stamps.push_back({file, info.size(), info.lastModified()});
    }
    return stamps;
}

DatSet DatCache::get(const QString& path, const DatCancelCheck& cancelled) {
    std::lock_guard lock(_mutex);
    std::vector<Stamp> stamps = _stamps(path);
    if (_kept.index && path == _path && stamps == _keptStamps)
        return _kept;
    DatSet set = DatLoader::load(path, cancelled);
    if (cancelled && cancelled())
        return set;
    _path = path;
    _keptStamps = std::move(stamps);
    _kept = set;
    return set;
}
