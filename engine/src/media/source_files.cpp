#include "media/source_files.h"

#include <algorithm>

namespace tessaly {

void SourceFiles::add(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    absolute = (error ? path : absolute).lexically_normal();
    if (std::find(_paths.begin(), _paths.end(), absolute) == _paths.end())
        _paths.push_back(std::move(absolute));
}

TrackFileOpener SourceFiles::opener(TrackFileOpener base) {
    return [this, base = std::move(base)](const std::filesystem::path& path, const std::string& name, bool audio) {
        add(path);
        return base(path, name, audio);
    };
}

uint64_t SourceFiles::bytes() const {
    uint64_t total = 0;
    for (const std::filesystem::path& path : _paths) {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(path, error);
        if (!error)
            total += size;
    }
    return total;
}

} // namespace tessaly
