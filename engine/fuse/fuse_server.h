#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace tessaly {

class ChdMount;
class MountLog;

// Serves a ChdMount through FUSE's low-level interface: mounts it, runs until it is unmounted (fusermount3 -u)
// or the process gets SIGINT, SIGTERM or SIGHUP, then unmounts. A reader blocked in the mount at that moment
// gets an error, as the connection closes with the unmount.
class FuseServer {
public:
    FuseServer(ChdMount& mount, MountLog& log) : _mount(mount), _log(log) {}

    // Returns the exit status: 0 once unmounted, 1 when the mount could not be made (said on stderr). With
    // `background`, returns in the calling process once mounted, the mount served by a daemon.
    int run(const std::filesystem::path& mountpoint, bool background);

    ChdMount& mount() { return _mount; }
    // Read buffers, kept for the next read rather than given back to the system each time.
    std::vector<uint8_t> takeBuffer(size_t size);
    void giveBuffer(std::vector<uint8_t> buffer);

private:
    ChdMount& _mount;
    MountLog& _log;
    std::mutex _buffersMutex;
    std::vector<std::vector<uint8_t>> _buffers;
};

} // namespace tessaly
