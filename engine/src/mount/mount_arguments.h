#pragma once

#include "mount/chd_mount.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaly {

// The command line of tessaly-mount, which `tessaly mount` runs once it has gathered the CHDs:
//   tessaly-mount [--cue-style STYLE] [--split-bin] [--cache-mb N] [--subfolders] [--background] [--] CHD...
//   MOUNTPOINT
struct MountArguments {
    MountChoices choices;
    bool background = false;
    std::vector<std::filesystem::path> chds;
    std::filesystem::path mountpoint;
    bool help = false;
    bool version = false;

    // Throws Error(InvalidArgument) saying what is wrong with the arguments (argv[0] is the program).
    static MountArguments parse(int argc, const char* const* argv);
    static std::string usage();
    // The style a settings key names ("chdman", "redump", "redump_catalog", "clonecd").
    static std::optional<CueStyle> cueStyle(std::string_view key);
};

} // namespace tessaly
