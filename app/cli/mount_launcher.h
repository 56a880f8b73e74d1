#pragma once

struct MountCommand;

// Runs `tessaly mount` once the settings are loaded: gathers the CHDs under the paths as extract does (a folder
// stands for the CHDs and archives below it), checks the mount point, and replaces this process with
// tessaly-mount from beside the program, which serves the mount; Ctrl-C and SIGTERM then reach it directly.
class MountLauncher {
public:
    static constexpr const char* kExecutable = "tessaly-mount";

    // Returns only when the mount cannot be started, with the exit status (1), having said why on stderr.
    static int exec(const MountCommand& command);
};
