#include "fuse_server.h"

#include "fuse_operations.h"
#include "mount/chd_mount.h"
#include "mount/mount_log.h"
#include "sheets/sheet_text.h"

#include "tessaly_ffi.h"

#include <cstdio>
#include <syslog.h>
#include <thread>

namespace tessaly {

namespace {

// Buffers kept between reads: one per thread that may read at once.
constexpr size_t keptBuffers = 16;

int syslogPriority(int level) {
    switch (level) {
    case TESSALY_LOG_ERROR:
        return LOG_ERR;
    case TESSALY_LOG_WARNING:
        return LOG_WARNING;
    case TESSALY_LOG_INFO:
        return LOG_INFO;
    default:
        return LOG_DEBUG;
    }
}

// The path as a shell takes it: single-quoted unless it holds only characters a shell leaves alone.
std::string shellWord(const std::string& path) {
    if (!path.empty() &&
        path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,:@%") ==
            std::string::npos)
        return path;
    std::string quoted = "'";
    for (const char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The session and what goes with it, undone in reverse order whatever happens.
struct Session {
    fuse_session* session = nullptr;
    bool handlers = false;
    bool mounted = false;

    ~Session() {
        if (mounted)
            fuse_session_unmount(session);
        if (handlers)
            fuse_remove_signal_handlers(session);
        if (session)
            fuse_session_destroy(session);
    }
};

} // namespace

std::vector<uint8_t> FuseServer::takeBuffer(size_t size) {
    std::vector<uint8_t> buffer;
    {
        std::lock_guard lock(_buffersMutex);
        if (!_buffers.empty()) {
            buffer = std::move(_buffers.back());
            _buffers.pop_back();
        }
    }
    buffer.resize(size);
    return buffer;
}

void FuseServer::giveBuffer(std::vector<uint8_t> buffer) {
    std::lock_guard lock(_buffersMutex);
    if (_buffers.size() < keptBuffers)
        _buffers.push_back(std::move(buffer));
}

int FuseServer::run(const std::filesystem::path& mountpoint, bool background) {
    const std::string shown = SheetText::utf8FromPath(mountpoint);
    // Read-only, with the kernel checking the files' modes; "fuse.tessaly" in the mount table.
    const char* argv[] = {"tessaly-mount", "-o", "ro,default_permissions,fsname=tessaly,subtype=tessaly"};
    fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(argv));
    Session session;
    session.session = fuse_session_new(&args, &fuseOperations(), sizeof(fuse_lowlevel_ops), this);
    fuse_opt_free_args(&args);
    if (!session.session) {
        std::fprintf(stderr, "tessaly-mount: cannot start a FUSE session\n");
        return 1;
    }
    session.handlers = fuse_set_signal_handlers(session.session) == 0;
    if (fuse_session_mount(session.session, mountpoint.c_str()) != 0) {
        std::fprintf(stderr,
                     "tessaly-mount: cannot mount at \"%s\": the system refused (see above; mounting needs "
                     "fusermount3 from fuse3, or the right to mount)\n",
                     shown.c_str());
        return 1;
    }
    session.mounted = true;
    std::printf("Unmount with %sfusermount3 -u %s\n", background ? "" : "Ctrl-C or ", shellWord(shown).c_str());
    std::fflush(stdout);
    if (background) {
        // A daemon has no terminal: what it logs goes to the system log.
        ::openlog("tessaly-mount", LOG_PID, LOG_USER);
        _log.setSink([](int level, const std::string& line) { ::syslog(syslogPriority(level), "%s", line.c_str()); });
        fuse_daemonize(0);
    }
    // Threads start only now: none survives becoming a daemon.
    _mount.start(std::max(1u, std::thread::hardware_concurrency()));
    fuse_loop_config* config = fuse_loop_cfg_create();
    const int status = fuse_session_loop_mt(session.session, config);
    fuse_loop_cfg_destroy(config);
    _mount.stop();
    // A signal ends the loop with its number: an unmount asked for, not a failure.
    return status < 0 ? 1 : 0;
}

} // namespace tessaly
