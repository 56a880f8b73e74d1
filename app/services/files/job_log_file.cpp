#include "services/files/job_log_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThreadPool>

#include "services/files/log_file_writer.h"

JobLogFile::JobLogFile() = default;

JobLogFile::~JobLogFile() {
    if (!_writer)
        return;
    const QString path = _writer->path();
    _writer.reset(); // closes the file once pending lines are written
    QFile::remove(path);
}

void JobLogFile::startNew() {
    // The previous file is closed (its pending lines written first) and deleted off the UI thread.
    if (std::shared_ptr<LogFileWriter> previous = std::exchange(_writer, nullptr)) {
        QThreadPool::globalInstance()->start([previous = std::move(previous)]() mutable {
            const QString path = previous->path();
            previous.reset();
            QFile::remove(path);
        });
    }
    _path = QDir::tempPath() + QStringLiteral("/tessaly_output_") +
            QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".txt");
    _writer = std::make_shared<LogFileWriter>(*_path);
}

void JobLogFile::writeLine(const QString& line) {
    if (_writer)
        _writer->writeLine(line);
}

QFuture<void> JobLogFile::flush() {
    return _writer ? _writer->flush() : QtFuture::makeReadyFuture();
}
