#pragma once

#include "media/track_file.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tessaly {

// The files on disk an input consists of, as the engine opens them: the sheet, its track files, the sidecars it
// reads. Once the CHD is verified, the caller may move exactly these away; scratch files never belong here.
class SourceFiles {
public:
    // Kept absolute and lexically normal; a path already listed is not listed again.
    void add(const std::filesystem::path& path);
    // `base`, listing each file under the path it is opened by before it is opened: a file that failed to open
    // still belongs to the input.
    TrackFileOpener opener(TrackFileOpener base = TrackFile::open);

    // In the order first opened.
    const std::vector<std::filesystem::path>& paths() const { return _paths; }
    // The files' sizes on disk now; one that cannot be sized (a device, gone) counts 0.
    uint64_t bytes() const;

private:
    std::vector<std::filesystem::path> _paths;
};

} // namespace tessaly
