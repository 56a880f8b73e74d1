// tessaly-mount: shows CHDs as read-only folders of the files an extract writes, over FUSE.
#include "fuse_server.h"
#include "mount/chd_mount.h"
#include "mount/mount_arguments.h"
#include "mount/mount_log.h"
#include "mount/mount_point.h"
#include "util/error.h"

#include "tessaly_ffi.h"

#include <cstdio>

// Exit status 2 means bad arguments, 1 a failed check, mount or write; otherwise run decides.
int main(int argc, char** argv) {
    using namespace tessaly;
    MountArguments arguments;
    try {
        arguments = MountArguments::parse(argc, argv);
    } catch (const Error& error) {
        std::fprintf(stderr, "tessaly-mount: %s\nTry 'tessaly-mount --help'.\n", error.message().c_str());
        return 2;
    }
    if (arguments.help || arguments.version) {
        const std::string text =
            arguments.help ? MountArguments::usage() : std::string("tessaly-mount " TESSALY_VERSION "\n");
        // The flush makes a write error show here, as with a full disk, rather than go unseen at
        // exit.
        return std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
    }
    MountLog log([](int level, const std::string& line) {
        std::fprintf(stderr, "%s%s\n", level == TESSALY_LOG_ERROR ? "Error: " : "", line.c_str());
    });
    try {
        // Both checks come before ChdMount is built, so a bad mount point is reported before its
        // constructor gets the CHDs.
        MountPoint::requireFuseDevice();
        MountPoint::requireEmptyFolder(arguments.mountpoint);
        // A daemon's working directory becomes /, from where a relative path would no longer lead
        // to its CHD.
        for (auto& chd : arguments.chds)
            chd = std::filesystem::absolute(chd);
        ChdMount mount(arguments.chds, arguments.choices, log);
        for (const std::string& line : mount.summary())
            std::printf("%s\n", line.c_str());
        // The server holds references to mount and log, which outlive it as locals declared
        // earlier.
        return FuseServer(mount, log).run(std::filesystem::absolute(arguments.mountpoint), arguments.background);
    } catch (const Error& error) {
        std::fprintf(stderr, "tessaly-mount: %s\n", error.message().c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tessaly-mount: %s\n", error.what());
    }
    return 1;
}
