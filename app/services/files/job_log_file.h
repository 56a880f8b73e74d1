#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

class LogFileWriter;

// The temporary log file of the current job: "tessaly_output_<milliseconds>.txt" in the system's temporary
// folder, holding every line of the job as it arrived. One file per job; it stays after the job so that it can
// be opened, and is closed and deleted when the next job starts and when this object goes. Best effort: a file
// that cannot be created or written just lacks lines.
class JobLogFile {
public:
    JobLogFile();
    ~JobLogFile();
    JobLogFile(const JobLogFile&) = delete;
    JobLogFile& operator=(const JobLogFile&) = delete;

    // Closes and deletes the previous file in the background and opens a new one.
    void startNew();
    std::optional<QString> path() const { return _path; }

    // Appends the line and a line feed; nothing when no file is open.
    void writeLine(const QString& line);
    // Completes once what was written so far has reached the file (at once when no file is open).
    QFuture<void> flush();

private:
    std::optional<QString> _path;
    std::shared_ptr<LogFileWriter> _writer;
};
