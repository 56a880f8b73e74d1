#pragma once

#include <QFuture>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Writes a job's output lines to a text file on a thread of its own, so the UI never waits on the disk.
// Operations run in call order. The file is created without following a link planted at its path and
// readable by its owner only; when that is refused, nothing is written (the file is best effort).
class LogFileWriter {
public:
    explicit LogFileWriter(const QString& path);
    ~LogFileWriter(); // closes the file, waiting for pending writes

    LogFileWriter(const LogFileWriter&) = delete;
    LogFileWriter& operator=(const LogFileWriter&) = delete;

    const QString& path() const { return _path; }

    // Appends the line and a line feed (UTF-8, no byte-order mark).
    void writeLine(const QString& line);
    // Completes once everything written so far has reached the file.
    QFuture<void> flush();
    // Completes once the file is closed; later writes are dropped.
    QFuture<void> close();

private:
    void _post(std::function<void()> task);
    QFuture<void> _postWithFuture(std::function<void()> task);
    void _run();

    const QString _path;
    std::FILE* _file = nullptr; // touched only on the writer thread
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _tasks;
    bool _stopping = false;
    std::thread _thread;
};
