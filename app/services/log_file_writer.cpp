/*
 * Turns each file operation into a task that callers queue under `_mutex` and one thread runs in
 * order. The constructor queues the opening first, so every write finds it already attempted.
 * Because `_file` is used only inside tasks, it needs no lock. The destructor queues a close,
 * raises `_stopping` and joins.
 */
#include "services/log_file_writer.h"

#include <QFile>
#include <QPromise>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

std::FILE* openForWriting(const QString& path) {
#ifdef Q_OS_UNIX
    // The temporary folder is shared: never follow a link someone else placed at this name.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "w");
    // fdopen() takes over the descriptor only when it succeeds; on failure it must be closed here
    // or it leaks.
    if (!file)
        ::close(fd);
    return file;
#else
    return _wfopen(reinterpret_cast<const wchar_t*>(path.utf16()), L"wbN");
#endif
}

} // namespace

// `_thread` is the last member declared, so the mutex, condition, queue and flag exist before
// _run() uses them; keep it last.
LogFileWriter::LogFileWriter(const QString& path) : _path(path), _thread([this] { _run(); }) {
    _post([this] { _file = openForWriting(_path); });
}

LogFileWriter::~LogFileWriter() {
    close();
    {
        // Setting the flag under the lock keeps the thread from testing it and then falling asleep
        // just after the notification.
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_one();
    _thread.join();
}

void LogFileWriter::writeLine(const QString& line) {
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    _post([this, bytes = std::move(bytes)] {
        if (_file)
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), _file);
    });
}

QFuture<void> LogFileWriter::flush() {
    return _postWithFuture([this] {
        if (_file)
            std::fflush(_file);
    });
}

QFuture<void> LogFileWriter::close() {
    return _postWithFuture([this] {
        if (_file)
            std::fclose(_file);
        // The null makes later writes and flushes do nothing, and lets the destructor close again
        // after an explicit close().
        _file = nullptr;
    });
}

void LogFileWriter::_post(std::function<void()> task) {
    {
        std::lock_guard lock(_mutex);
        _tasks.push_back(std::move(task));
    }
    _wake.notify_one();
}

QFuture<void> LogFileWriter::_postWithFuture(std::function<void()> task) {
    // QPromise can only be moved, while std::function needs a copyable callable, hence the shared
    // pointer.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    _post([task = std::move(task), promise] {
        task();
        promise->finish();
    });
    return future;
}

void LogFileWriter::_run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_tasks.empty(); });
            // Stopping counts only once the queue is empty, so tasks already queued, the final
            // close among them, still run.
            if (_tasks.empty())
                return;
            task = std::move(_tasks.front());
            _tasks.pop_front();
        }
        // The task runs with the lock released, so a slow disk does not block callers that are
        // queueing.
        task();
    }
}
