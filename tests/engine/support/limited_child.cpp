/*
 * Forks a child, starves it of address space and, if asked, of threads, runs the body there and
 * brings its text back over a pipe. runChild depends on its order: use up the thread stacks, set
 * the final limit, check that no thread starts, free the spare ones, then run the body.
 */
#include "limited_child.h"

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tessaly::fixture {

namespace {

void writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A failed write ends the loop quietly, and the reader gets the text up to that point.
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

size_t addressSpaceBytes() {
    unsigned long pages = 0;
    // The first field of statm is the total virtual size in pages.
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return size_t(pages) * size_t(::sysconf(_SC_PAGESIZE));
}

bool limitAddressSpace(size_t headroom) {
    // RLIMIT_AS caps the total size, so the headroom is added to what is in use now. The hard
    // limit stays infinite so that a second call can raise the soft one again.
    const rlimit limit{addressSpaceBytes() + headroom, RLIM_INFINITY};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

bool threadStarts() {
    try {
        std::thread([] {}).join();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// Idle threads that hold every stack the process can get (a parent's freed stacks are cached and reused, so the
// address-space limit alone would not stop new threads), and give some back on demand.
class ThreadHog {
public:
    // Reserved before the limit applies, so takeAll can store 16,384 threads without growing the
    // vector.
    ThreadHog() { _threads.reserve(1 << 14); }
    void takeAll() {
        for (unsigned i = 0;; ++i) {
            try {
                _threads.emplace_back([this, i] {
                    std::unique_lock lock(_mutex);
                    // Thread i waits until _released exceeds i, so release(2) lets threads 0 and 1
                    // go.
                    _wake.wait(lock, [&] { return _released > i; });
                });
            } catch (const std::exception&) {
                return;
            }
        }
    }
    void release(unsigned count) {
        {
            std::lock_guard lock(_mutex);
            _released = count;
        }
        _wake.notify_all();
        // Joined outside the lock, which the waking threads need to leave their wait. After the
        // join their stacks can serve new threads.
        for (unsigned i = 0; i < count && i < _threads.size(); ++i)
            _threads[i].join();
    }

private:
    std::mutex _mutex;
    std::condition_variable _wake;
    unsigned _released = 0;
    std::vector<std::thread> _threads;
};

[[noreturn]] void runChild(int out, const Limits& limits, const std::function<std::string()>& body) {
    // Less than any thread stack, more than the hog's own bookkeeping.
    constexpr size_t HogHeadroom = 1 << 20;
    ThreadHog* hog = nullptr; // lives until the child exits
    if (limits.spareThreads >= 0) {
        // Not deleted, because destroying threads that are still joinable would call
        // std::terminate.
        hog = new ThreadHog;
        if (!limitAddressSpace(HogHeadroom))
            ::_exit(2);
        hog->takeAll();
    }
    // Measured afresh with the hog's stacks included, so this headroom is what the body gets.
    if (!limitAddressSpace(limits.headroom))
        ::_exit(2);
    if (hog) {
        if (threadStarts())
            ::_exit(77);
        hog->release(unsigned(limits.spareThreads));
    }
    int status = 0;
    std::string text;
    try {
        text = body();
    } catch (const std::exception& error) {
        text = std::string("exception: ") + error.what();
        status = 3;
    }
    // Leaving through _exit skips the exit handlers and stdio buffers inherited from the parent.
    writeAll(out, text);
    ::_exit(status);
}

} // namespace

ChildResult runLimited(const Limits& limits, const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {-1, "pipe failed"};
    // Flushed so that the child does not inherit pending output, which could then be printed
    // twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        runChild(fds[1], limits, body);
    }
    ::close(fds[1]);
    // The parent's own write end has to be closed by now, or the read loop would wait forever for
    // the end of the pipe. Reading comes before waitpid because a child with more text than the
    // pipe holds blocks until someone reads.
    ChildResult result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        result.output.append(buffer, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return result;
}

} // namespace tessaly::fixture
