#pragma once

#include <QFuture>
#include <QString>
#include <QThreadPool>

#include <cstdio>
#include <functional>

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
    QFuture<void> _run(std::function<void()> task);

    const QString _path;
    std::FILE* _file = nullptr; // touched only by the writer's tasks, which run one at a time
    QThreadPool _thread;        // one thread: the tasks run in call order
};
