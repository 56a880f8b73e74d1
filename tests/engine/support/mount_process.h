#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tessaly::fixture {

// tessaly-mount run as a child process, its output kept in a file. Whatever happens in the test, it is stopped
// (SIGTERM, then SIGKILL) and its mount point unmounted when this object goes.
class MountProcess {
public:
    // Starts `tessaly-mount arguments... mountpoint` and waits until the mount point is mounted or the process
    // has ended (a failure to mount).
    MountProcess(const std::vector<std::string>& arguments, const std::filesystem::path& mountpoint);
    ~MountProcess();
    MountProcess(const MountProcess&) = delete;
    MountProcess& operator=(const MountProcess&) = delete;

    bool mounted() const;
    // Sends SIGTERM and waits: the exit status, or minus the signal that ended it.
    int terminate();
    // Waits for the process to end by itself.
    int wait();
    // What it printed on stdout and stderr.
    std::string output() const;

    // Whether a mount point is in this process's mount table.
    static bool isMounted(const std::filesystem::path& mountpoint);
    // The executable under test.
    static std::filesystem::path executable();

private:
    std::filesystem::path _mountpoint;
    std::filesystem::path _log;
    pid_t _pid = -1;
    int _status = 0;
};

} // namespace tessaly::fixture
