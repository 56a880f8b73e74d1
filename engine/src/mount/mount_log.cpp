#include "mount/mount_log.h"

namespace tessaly {

namespace {

// Distinct lines remembered; past this, repeats are logged again rather than memory growing.
constexpr size_t rememberedLines = 10000;

} // namespace

void MountLog::log(int level, std::string_view message) {
    std::lock_guard lock(_mutex);
    _sink(level, std::string(message));
}

void MountLog::once(int level, const std::string& line) {
    std::lock_guard lock(_mutex);
    if (_logged.count(line))
        return;
    if (_logged.size() < rememberedLines)
        _logged.insert(line);
    _sink(level, line);
}

} // namespace tessaly
