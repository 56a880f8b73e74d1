#pragma once

#include "media/track_file.h"

#include <filesystem>

namespace tessaly {

class JobControl;

// Finds the file a sheet names as users' folders hold it: by the name's bytes first, then by its text, so that a
// Windows-1252 or Shift-JIS sheet finds its tracks after their names were converted to UTF-8, and a UTF-8 sheet
// finds tracks whose names kept their code page bytes (see NameReadings). Only the last part of the path is
// matched by text; the folders on the way must match by their bytes.
class TrackFileName {
public:
    // `path` when something has that name (or its folder cannot be listed); else the first entry of its folder, in
    // byte order, whose name reads as the same text; else `path`.
    static std::filesystem::path resolve(const std::filesystem::path& path);
    // Wraps `base`: each path resolved first, and a name found by its text logged through `job`.
    static TrackFileOpener opener(JobControl& job, TrackFileOpener base);
};

} // namespace tessaly
