#include "services/files/log_file_writer.h"

#include <QFile>
#include <QPromise>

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
    if (!file)
        ::close(fd);
    return file;
#else
    return _wfopen(reinterpret_cast<const wchar_t*>(path.utf16()), L"wbN");
#endif
}

} // namespace

LogFileWriter::LogFileWriter(const QString& path) : _path(path) {
    _thread.setMaxThreadCount(1);
    _thread.start([this] { _file = openForWriting(_path); });
}

LogFileWriter::~LogFileWriter() {
    close();
    _thread.waitForDone();
}

void LogFileWriter::writeLine(const QString& line) {
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    _thread.start([this, bytes = std::move(bytes)] {
        if (_file)
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), _file);
    });
}

QFuture<void> LogFileWriter::flush() {
    return _run([this] {
        if (_file)
            std::fflush(_file);
    });
}

QFuture<void> LogFileWriter::close() {
    return _run([this] {
        if (_file)
            std::fclose(_file);
        _file = nullptr;
    });
}

QFuture<void> LogFileWriter::_run(std::function<void()> task) {
    // A promise rather than a QtConcurrent future: waiting on one of those may run its task on the waiting
    // thread, out of order.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    _thread.start([task = std::move(task), promise] {
        task();
        promise->finish();
    });
    return future;
}
