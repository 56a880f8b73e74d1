/*
 * Runs the mount program as a child process and follows it through two sources:
 * /proc/self/mountinfo for whether the mount is there, and waitpid for how the process ended. The
 * constructor returns once the mount is up, the process has ended or the time is over, so a caller
 * has to check mounted() itself. _pid is positive while there is a process to reap and -1
 * afterwards, when _status holds the result.
 */
#include "mount_process.h"

#include "test_files.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tessaly::fixture {

namespace {

// A mount that neither comes up nor fails in this long is a hang, not a slow machine.
constexpr auto patience = std::chrono::seconds(60);

// An exit code comes back as it is and a signal as its negative: SIGTERM gives -15.
int statusOf(int raw) {
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
}

// Mount points in /proc/self/mountinfo escape blanks and a few other bytes as \ooo.
std::string unescaped(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // "\040" is read as octal 40 = 32, a blank; the three digits are then skipped.
        if (field[i] == '\\' && i + 3 < field.size()) {
            out += char(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

} // namespace

std::filesystem::path MountProcess::executable() {
    return TESSALY_MOUNT_EXECUTABLE;
}

bool MountProcess::isMounted(const std::filesystem::path& mountpoint) {
    // Compared as text with the table, without resolving symbolic links, so the mount point must
    // be given by its real path and without a trailing slash.
    const std::string wanted = std::filesystem::absolute(mountpoint).lexically_normal().string();
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        // The mount point is the fifth field of a line.
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (unescaped(point) == wanted)
            return true;
    }
    return false;
}

MountProcess::MountProcess(const std::vector<std::string>& arguments, const std::filesystem::path& mountpoint)
    : _mountpoint(std::filesystem::absolute(mountpoint)), _log(_mountpoint.string() + ".log") {
    std::vector<std::string> all = {executable().string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    all.push_back(_mountpoint.string());
    std::vector<char*> argv;
    // argv points into the strings of this vector, which must stay unchanged until the spawn.
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, _log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Has to follow the open: stderr becomes a copy of stdout, which by then is the log file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        _pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (_pid > 0 && !isMounted(_mountpoint) && std::chrono::steady_clock::now() < deadline) {
        int raw = 0;
        // An early end is reaped here and _pid reset, so that terminate does not signal a number
        // the system may have given to another process.
        if (::waitpid(_pid, &raw, WNOHANG) == _pid) {
            _status = statusOf(raw);
            _pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

MountProcess::~MountProcess() {
    // SIGTERM first gives the program the chance to unmount by itself. A mount still left is
    // detached even if busy, so it does not outlive the test.
    terminate();
    if (isMounted(_mountpoint))
        ::umount2(_mountpoint.c_str(), MNT_DETACH);
}

bool MountProcess::mounted() const {
    return isMounted(_mountpoint);
}

int MountProcess::terminate() {
    if (_pid > 0)
        ::kill(_pid, SIGTERM);
    return wait();
}

int MountProcess::wait() {
    // Already reaped or not started: the stored status is returned, which makes repeated calls
    // harmless.
    if (_pid <= 0)
        return _status;
    // A process that does not end is a hang: it is killed, and the status says so.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    int raw = 0;
    while (::waitpid(_pid, &raw, WNOHANG) != _pid) {
        // After 60 seconds SIGKILL ends the process and the blocking waitpid collects it, so a
        // hang shows as -9.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, &raw, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    _status = statusOf(raw);
    _pid = -1;
    return _status;
}

std::string MountProcess::output() const {
    return readText(_log);
}

} // namespace tessaly::fixture
