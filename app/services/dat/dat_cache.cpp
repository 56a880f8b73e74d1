#include "services/dat/dat_cache.h"

std::vector<DatCache::Stamp> DatCache::_stamps(const QString& path) {
    // The folder's own time changes when a file is added or removed; each file's when it is rewritten.
    std::vector<Stamp> stamps{{path, FileStamp::of(path)}};
    for (const QString& file : DatLoader::files(path))
        stamps.push_back({file, FileStamp::of(file)});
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
