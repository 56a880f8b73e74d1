/*
 * Turns the command line of the mount program into a MountArguments value, or throws an
 * InvalidArgument error naming what is wrong. parse walks the arguments once: options take effect
 * as they are met, while everything else is gathered as paths. Only after the walk are the paths
 * split into CHDs and mount point, because which one is last is not known before. The style keys
 * go through cueStyle, which leaves it to its caller to decide what an unknown key means.
 */
#include "mount/mount_arguments.h"

#include "util/error.h"

#include <charconv>

namespace tessaly {

namespace {

// The cache a mount may be given: enough for a few hunks of any CHD, at most what a process can sensibly hold.
constexpr uint64_t maxCacheMb = uint64_t(1) << 20;

Error usageError(const std::string& what) {
    return Error(ErrorCode::InvalidArgument, what);
}

} // namespace

std::optional<CueStyle> MountArguments::cueStyle(std::string_view key) {
    if (key == "chdman")
        return CueStyle::Chdman;
    if (key == "redump")
        return CueStyle::Redump;
    if (key == "redump_catalog")
        return CueStyle::RedumpCatalog;
    if (key == "clonecd")
        return CueStyle::CloneCd;
    return std::nullopt;
}

MountArguments MountArguments::parse(int argc, const char* const* argv) {
    MountArguments arguments;
    std::vector<std::string> paths;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An empty argument and a lone "-" count as paths. After "--" everything does, so that a
        // CHD whose name starts with a dash can still be given.
        if (!options || argument.empty() || argument[0] != '-' || argument == "-") {
            paths.push_back(argument);
            continue;
        }
        // Moves the loop's own i forward, so the value is not looked at again as an argument. It
        // is taken whatever it looks like: "--cue-style --split-bin" reads "--split-bin" as the
        // style and fails as an unknown one.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw usageError("option " + argument + " needs a value");
            return argv[++i];
        };
        if (argument == "--") {
            options = false;
        } else if (argument == "--cue-style") {
            const std::string key = value();
            const auto style = cueStyle(key);
            if (!style)
                throw usageError("unknown cue style \"" + key + "\" (known: chdman, redump, redump_catalog, clonecd)");
            arguments.choices.style = *style;
        } else if (argument == "--cache-mb") {
            const std::string text = value();
            uint64_t mb = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), mb);
            // from_chars skips no spaces and takes no sign for an unsigned number, so " 64", "-1"
            // and an empty text fail at once. "64MB" parses but stops at the M, which the
            // comparison with the end of the text catches.
            if (error != std::errc() || end != text.data() + text.size() || mb > maxCacheMb)
                throw usageError("--cache-mb takes a number of megabytes from 0 to " + std::to_string(maxCacheMb) +
                                 ", not \"" + text + "\"");
            // Megabytes to bytes: 64 becomes 67,108,864. The limit checked above keeps the result
            // at 2^40 or less, so the shift loses no bits.
            arguments.choices.cacheBytes = mb << 20;
        } else if (argument == "--split-bin") {
            arguments.choices.splitBin = true;
        } else if (argument == "--subfolders") {
            arguments.choices.subfolders = true;
        } else if (argument == "--background") {
            arguments.background = true;
        } else if (argument == "--help" || argument == "-h") {
            arguments.help = true;
        } else if (argument == "--version") {
            arguments.version = true;
        } else {
            throw usageError("unknown option " + argument);
        }
    }
    // Must come before the paths are counted, so that "--help" works alone. The chds and the
    // mountpoint are then left empty, even if paths were given.
    if (arguments.help || arguments.version)
        return arguments;
    if (paths.size() < 2)
        throw usageError(paths.empty() ? "no CHD and no mount point given" : "no mount point given after the CHDs");
    // The last path is the mount point and the rest keep their order: "a.chd b.chd /mnt/cd" gives
    // two CHDs and /mnt/cd.
    arguments.mountpoint = paths.back();
    paths.pop_back();
    for (const std::string& path : paths)
        arguments.chds.emplace_back(path);
    return arguments;
}

std::string MountArguments::usage() {
    return "Usage: tessaly-mount [OPTION]... CHD... MOUNTPOINT\n"
           "\n"
           "Shows each CHD at MOUNTPOINT as the files extracting it writes, read-only and decoded as they are read.\n"
           "One CHD's files lie at MOUNTPOINT; several CHDs get a folder each. A CD whose first track is MODE1 data\n"
           "also shows an .iso of that track. Runs until unmounted: Ctrl-C, or fusermount3 -u MOUNTPOINT.\n"
           "`tessaly mount` runs this with the CHDs it finds and the settings' choices.\n"
           "\n"
           "Options:\n"
           "  --cue-style STYLE  the sheet's conventions: chdman (default), redump, redump_catalog, clonecd\n"
           "  --split-bin        one BIN per track (default: one BIN for the disc)\n"
           "  --cache-mb N       megabytes of decoded hunks kept for all files (default 64)\n"
           "  --subfolders       a folder per CHD even for one\n"
           "  --background       return once mounted, serving the files from the background\n"
           "  -h, --help         print this help\n"
           "  --version          print the version\n"
           "\n"
           "Exit status: 0 once unmounted, 1 when the mount could not be made, 2 for a usage error.\n";
}

} // namespace tessaly
