/*
 * Guards one output log with a mutex, so that engine threads can add lines while the worker reads
 * them.
 */
#include "services/jobs/job_transcript.h"

#include "services/lines/output_log.h"

JobTranscript::JobTranscript() : _log(std::make_unique<OutputLog>()) {}

// Defined here because unique_ptr needs the complete OutputLog to delete it, and the header only
// declares that type.
JobTranscript::~JobTranscript() = default;

void JobTranscript::add(const LogLine& line) {
    std::lock_guard lock(_mutex);
    _log->add(line);
}

qsizetype JobTranscript::size() const {
    std::lock_guard lock(_mutex);
    return _log->size();
}

QStringList JobTranscript::lines() const {
    std::lock_guard lock(_mutex);
    return _log->texts();
}

QStringList JobTranscript::linesFrom(qsizetype first) const {
    std::lock_guard lock(_mutex);
    return _log->texts().mid(first);
}

void JobTranscript::finish() {
    std::lock_guard lock(_mutex);
    _log->completeProgress();
}
