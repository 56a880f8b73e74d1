#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class OutputLog;
struct LogLine;

// The output log of one job as the worker sends it, kept on the worker's side for the files saved from it (the
// job log, each CHD's text report). Its lines follow the output log's rules, so the files read as the window
// showed them. Lines may come from any thread.
class JobTranscript {
public:
    JobTranscript();
    ~JobTranscript();

    void add(const LogLine& line);
    qsizetype size() const;
    QStringList lines() const;
    QStringList linesFrom(qsizetype first) const;
    // At the job's end: a live progress line counts as complete.
    void finish();

private:
    mutable std::mutex _mutex;
    std::unique_ptr<OutputLog> _log;
};
